#include "nivora/core/effects/mist_webs.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

constexpr float CORNER_TOLERANCE = 3.0f;   // × scale: how close a neighbour's side must be
constexpr float TALLER_BY = 30.0f;         // × scale: the neighbour's top must be this far above
constexpr float BOTTOM_SLACK = 2.0f;       // × scale: its bottom may not be above the ledge by more
constexpr float CORNER_GRID = 6.0f;        // pixels: corners that round alike are the same web
constexpr float MIN_SIZE = 42.0f;
constexpr float SIZE_RANGE = 20.0f;
constexpr float SLOWEST_WEAVE = 90.0f;     // seconds for a full web at intensity 0
constexpr float WEAVE_GAIN = 40.0f;        // seconds faster at intensity 1
constexpr float TEAR_SPEED = 60.0f;        // × scale: cursor speed that tears threads
constexpr float TEAR_RATE = 2.5f;          // per second
constexpr float TEAR_LIMIT = 0.95f;        // above this no more dew is shaken out
constexpr float DEW_CHANCE = 4.0f;         // per second while tearing
constexpr float HEAL_AFTER = 3.0f;         // seconds
constexpr float HEAL_RATE = 0.06f;         // per second
constexpr float REMOVED_DEW_REACH = 0.4f;  // of the web size, from the corner
constexpr int REMOVED_DEW = 6;
constexpr int TORN_DEW = 2;
constexpr float START_PROGRESS = 0.3f;
constexpr float START_PROGRESS_RANGE = 0.5f;

// Whether a side at x (a window's or the dock's) rises as a taller neighbour beside a ledge at y.
bool taller_side(float side_x, float top, float bottom, float ledge_x, float ledge_y, float s) {
  return std::fabs(side_x - ledge_x) <= CORNER_TOLERANCE * s && top < ledge_y - TALLER_BY * s &&
         bottom >= ledge_y - BOTTOM_SLACK * s;
}

bool neighbour_rises(const Scene& scene, float ledge_x, float ledge_y, bool left_side, float s) {
  const auto side_of = [left_side](const Rect& r) { return left_side ? r.x : r.x + r.w; };
  for (const SceneWindow& w : scene.windows)
    if (taller_side(side_of(w.rect()), w.y, w.y + w.h, ledge_x, ledge_y, s)) return true;
  return scene.dock_present &&
         taller_side(side_of(scene.dock), scene.dock.y, scene.dock.y + scene.dock.h, ledge_x, ledge_y, s);
}

bool same_corner(const Web& a, const Web& b) {
  return a.dir.x == b.dir.x && a.dir.y == b.dir.y &&
         std::round(a.corner.x / CORNER_GRID) == std::round(b.corner.x / CORNER_GRID) &&
         std::round(a.corner.y / CORNER_GRID) == std::round(b.corner.y / CORNER_GRID);
}

}  // namespace

void Webs::reserve() {
  webs_.reserve(MAX_WEBS);
  corners_.reserve(MAX_WEBS);
  torn_at_.reserve(MAX_WEBS);
}

void Webs::collect_corners(const Scene& scene, float s) {
  corners_.clear();
  const auto add = [&](float x, float y, float dir_x) {
    if (corners_.size() >= MAX_WEBS) return;
    Web corner;
    corner.corner = {x, y};
    corner.dir = {dir_x, -1.0f};
    corners_.push_back(corner);
  };
  for (const EdgeSpan& ledge : scene.ledges) {
    if (ledge.id == DOCK_ID) continue;
    const bool floor = ledge.id == FLOOR_ID;
    // Right end: the screen's right edge for the floor, else a taller neighbour whose left side is there.
    if (floor && ledge.x1 >= scene.width - 1.0f) {
      add(ledge.x1, scene.height, -1.0f);
    } else if (neighbour_rises(scene, ledge.x1, ledge.y, true, s)) {
      add(ledge.x1, ledge.y, -1.0f);
    }
    if (floor && ledge.x0 <= 1.0f) {
      add(ledge.x0, scene.height, 1.0f);
    } else if (neighbour_rises(scene, ledge.x0, ledge.y, false, s)) {
      add(ledge.x0, ledge.y, 1.0f);
    }
  }
}

void Webs::build(const Scene& scene, MistWorld& world, Motes& motes) {
  const float s = world.scale;
  collect_corners(scene, s);
  std::size_t kept = 0;
  for (const Web& web : webs_) {
    const bool stays = std::any_of(corners_.begin(), corners_.end(), [&](const Web& c) { return same_corner(web, c); });
    if (stays) {
      webs_[kept++] = web;
    } else {
      motes.dew(world, web.corner.x + REMOVED_DEW_REACH * web.size * web.dir.x,
                web.corner.y + REMOVED_DEW_REACH * web.size * web.dir.y, REMOVED_DEW);
    }
  }
  webs_.resize(kept);
  for (const Web& corner : corners_) {
    if (std::any_of(webs_.begin(), webs_.end(), [&](const Web& w) { return same_corner(w, corner); })) continue;
    Web web = corner;
    web.size = (MIN_SIZE + SIZE_RANGE * world.next()) * s;
    web.seed = 100.0f * world.next();
    webs_.push_back(web);
  }
}

void Webs::start_woven(MistWorld& world) {
  for (Web& web : webs_) web.progress = START_PROGRESS + START_PROGRESS_RANGE * world.next();
}

void Webs::step(float dt, const Scene& scene, MistWorld& world, Motes& motes) {
  const float s = world.scale;
  const float weave = dt / (SLOWEST_WEAVE - WEAVE_GAIN * world.intensity);
  const float vx = scene.cursor_velocity.x;
  const float vy = scene.cursor_velocity.y;
  const bool fast = std::sqrt(vx * vx + vy * vy) > TEAR_SPEED * s;
  torn_at_.clear();
  for (Web& web : webs_) {
    web.progress = std::min(1.0f, web.progress + weave);
    const float ax = (scene.cursor.x - web.corner.x) * web.dir.x;
    const float ay = (scene.cursor.y - web.corner.y) * web.dir.y;
    const bool on_web = scene.cursor_present && ax > 0.0f && ay > 0.0f && std::sqrt(ax * ax + ay * ay) < web.size;
    if (on_web && fast) {
      if (web.tear < TEAR_LIMIT && world.next() < DEW_CHANCE * dt) torn_at_.push_back(scene.cursor);
      web.tear = std::min(1.0f, web.tear + TEAR_RATE * dt);
      web.idle = 0.0f;
    } else {
      // Capped: past the healing delay only "more than HEAL_AFTER" matters, and a
      // bounded value keeps a months-long quiet spell from losing float precision.
      web.idle = std::min(web.idle + dt, 2.0f * HEAL_AFTER);
      if (web.idle > HEAL_AFTER) web.tear = std::max(0.0f, web.tear - HEAL_RATE * dt);
    }
  }
  for (const Vec2& at : torn_at_) motes.dew(world, at.x, at.y, TORN_DEW);
}

void Webs::render(FrameOutput& out) const {
  for (const Web& web : webs_) {
    Instance i;
    i.pos = {web.corner.x + 0.5f * web.size * web.dir.x, web.corner.y + 0.5f * web.size * web.dir.y};
    i.size = 0.5f * web.size;
    // The shader finds the corner from these flags: right side, bottom side.
    i.color = {web.dir.x < 0.0f ? 1.0f : 0.0f, web.dir.y < 0.0f ? 1.0f : 0.0f, web.tear, 0.9f};
    i.shape = shape::WEB;
    i.seed = web.seed;
    i.aux = web.progress;
    i.layer = LAYER_FREE;
    out.instances.push_back(i);
  }
}

}  // namespace nivora
