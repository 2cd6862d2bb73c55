#include "nivora/core/effects/mist_critters.h"

#include <algorithm>
#include <cmath>

#include "nivora/core/effects/winter_state.h"
#include "nivora/core/rng.h"

namespace nivora {
namespace {

// Spiders.
constexpr float SPAWN_CHANCE = 0.3f;      // per second while below the limit
constexpr float MIN_UNDERSIDE = 60.0f;    // × scale
constexpr float ANCHOR_INSET = 30.0f;     // × scale from either end
constexpr float FIRST_DROP = 30.0f;       // logical pixels, plus up to FIRST_DROP_RANGE
constexpr float FIRST_DROP_RANGE = 80.0f;
constexpr float FLOOR_CLEARANCE = 40.0f;  // × scale: threads stop this far above the floor
constexpr float SHORTEST_REACH = 20.0f;   // × scale: the reach when the floor is closer than that
constexpr float RESIZE_TOLERANCE = 0.5f;
constexpr float DRAG_SWING = -0.9f;       // spin per pixel of owner movement per pixel of thread
constexpr float FLEE_DISTANCE = 70.0f;    // × scale
constexpr float FLEE_SPEED = 160.0f;      // × scale per second
constexpr float LOWER_SPEED = 18.0f;      // × scale per second
constexpr float PENDULUM = -900.0f;       // × scale / length per second²
constexpr float SWING_DAMPING = 1.2f;     // per second
constexpr float MAX_SWING = 1.2f;         // radians
constexpr float RETARGET_CHANCE = 0.08f;  // per second
constexpr float RETARGET_MIN = 20.0f;     // logical pixels, plus up to RETARGET_RANGE
constexpr float RETARGET_RANGE = 90.0f;
constexpr float GONE_LENGTH = 0.5f;
constexpr float SPIDER_SIZE = 10.0f;      // × scale
constexpr float THREAD_DOT_SPACING = 3.0f;
constexpr float THREAD_DOT_SIZE = 0.9f;
constexpr Rgba THREAD_COLOUR{0.92f, 0.94f, 0.98f, 0.55f};

// Hedgehog.
constexpr float VISIT_MIN = 120.0f;        // seconds between visits, plus up to VISIT_RANGE
constexpr float VISIT_RANGE = 120.0f;
constexpr float ENTER_OUTSIDE = 30.0f;     // × scale beyond the screen edge
constexpr float LEAVE_OUTSIDE = 40.0f;     // × scale beyond the far edge
constexpr float WALK_SPEED = 38.0f;        // × scale per second
constexpr float WALK_CADENCE = 7.6f;       // phase per second
constexpr float MOUTH_AHEAD = 14.0f;       // × scale
constexpr float MOUTH_REACH = 6.0f;        // × scale
constexpr float HEDGEHOG_SIZE = 16.0f;     // × scale
// × scale: centre above the floor, so the feet (drawn down to 0.9 of the half
// size below the centre) stand on it below the body instead of sinking through it.
constexpr float HEDGEHOG_LIFT = 14.4f;

bool covered_by_underside(const Scene& scene, std::uint64_t id, float x) { return on_span_of(scene.undersides, id, x); }

// Longest thread, in logical pixels, that keeps the spider clear of the floor.
float floor_reach(const Scene& scene, const Rect& owner, float s) {
  return std::max(scene.height - (owner.y + owner.h) - FLOOR_CLEARANCE * s, SHORTEST_REACH * s) / s;
}

}  // namespace

Vec2 Spider::body() const {
  const Vec2 a = anchor();
  return {a.x + length * std::sin(angle), a.y + length * std::cos(angle)};
}

std::size_t Spiders::limit(float intensity, std::size_t undersides) {
  const float n = static_cast<float>(std::min<std::size_t>(undersides, MAX_SPIDERS));
  return static_cast<std::size_t>(std::round((0.6f * intensity + 0.4f) * n));
}

void Spiders::maybe_spawn(float dt, const Scene& scene, MistWorld& world) {
  if (spiders_.size() >= limit(world.intensity, scene.undersides.size())) return;
  if (!(world.next() < SPAWN_CHANCE * dt)) return;
  const float s = world.scale;
  const EdgeSpan& span = scene.undersides[next_index(world.rng, scene.undersides.size())];
  const OwnerLookup owner = find_owner(scene, span.id);
  if (!owner.found || !(span.x1 - span.x0 > MIN_UNDERSIDE * s)) return;
  Spider spider;
  const float anchor_x = span.x0 + ANCHOR_INSET * s + world.next() * (span.x1 - span.x0 - 2.0f * ANCHOR_INSET * s);
  spider.owner = owner.rect;
  spider.owner_id = span.id;
  spider.offset_x = anchor_x - owner.rect.x;
  spider.target = std::min(FIRST_DROP + FIRST_DROP_RANGE * world.next(), floor_reach(scene, owner.rect, s)) * s;
  spider.seed = 100.0f * world.next();
  spiders_.push_back(spider);
}

void Spiders::step(float dt, const Scene& scene, MistWorld& world) {
  maybe_spawn(dt, scene, world);
  const float s = world.scale;
  const float damping = std::exp(-SWING_DAMPING * dt);
  std::size_t kept = 0;
  for (std::size_t k = 0; k < spiders_.size(); ++k) {
    Spider spider = spiders_[k];
    const OwnerLookup owner = find_owner(scene, spider.owner_id);
    if (!owner.found || std::fabs(owner.rect.w - spider.owner.w) > RESIZE_TOLERANCE ||
        std::fabs(owner.rect.h - spider.owner.h) > RESIZE_TOLERANCE)
      continue;
    if (owner.rect.x != spider.owner.x && spider.length > 1.0f)
      spider.spin += (owner.rect.x - spider.owner.x) / spider.length * DRAG_SWING;
    spider.owner = owner.rect;
    const Vec2 anchor = spider.anchor();
    if (anchor.x < owner.rect.x || anchor.x > owner.rect.x + owner.rect.w ||
        !covered_by_underside(scene, spider.owner_id, anchor.x))
      spider.target = 0.0f;

    const Vec2 body = spider.body();
    const float dx = scene.cursor.x - body.x;
    const float dy = scene.cursor.y - body.y;
    const bool fleeing = scene.cursor_present && std::sqrt(dx * dx + dy * dy) < FLEE_DISTANCE * s;
    const float goal = fleeing ? 0.0f : spider.target;
    const float rate = (fleeing ? FLEE_SPEED : LOWER_SPEED) * s * dt;
    spider.length += std::clamp(goal - spider.length, -rate, rate);
    if (spider.length > 1.0f) spider.spin += std::sin(spider.angle) * (PENDULUM * s / spider.length) * dt;
    spider.spin *= damping;
    spider.angle = std::clamp(spider.angle + spider.spin * dt, -MAX_SWING, MAX_SWING);
    if (!fleeing && world.next() < RETARGET_CHANCE * dt) {
      // Kept clear of the floor like the first drop, so a low window never trails its spider on the ground.
      spider.target = std::min(RETARGET_MIN + RETARGET_RANGE * world.next(), floor_reach(scene, owner.rect, s)) * s;
    }
    if (spider.target == 0.0f && spider.length <= GONE_LENGTH) continue;
    spiders_[kept++] = spider;
  }
  spiders_.resize(kept);
}

void Spiders::render(const MistWorld& world, FrameOutput& out) const {
  const float s = world.scale;
  for (const Spider& spider : spiders_) {
    if (spider.length < s) continue;
    const Vec2 body = spider.body();
    Instance i;
    i.pos = body;
    i.size = SPIDER_SIZE * s;
    i.rot = -spider.angle;
    i.color = {1.0f, 1.0f, 1.0f, 1.0f};
    i.shape = shape::SPIDER;
    i.seed = spider.seed;
    i.aux = spider.length;
    i.layer = LAYER_FREE;
    out.instances.push_back(i);

    const Vec2 anchor = spider.anchor();
    const int dots = static_cast<int>(std::floor(std::max(spider.length / (THREAD_DOT_SPACING * s), 1.0f)));
    for (int d = 0; d < dots; ++d) {
      const float t = static_cast<float>(d) / static_cast<float>(dots);
      Instance dot;
      dot.pos = {anchor.x + t * (body.x - anchor.x), anchor.y + t * (body.y - anchor.y)};
      dot.size = THREAD_DOT_SIZE * s;
      dot.color = THREAD_COLOUR;
      dot.shape = shape::FLAKE;
      dot.layer = LAYER_FREE;
      out.instances.push_back(dot);
    }
  }
}

void HedgehogWalk::step(float dt, MistWorld& world, Mushrooms& mushrooms, Motes& motes) {
  const float s = world.scale;
  if (!hedgehog_) {
    timer_ -= dt;
    if (timer_ > 0.0f && !requested_) return;
    requested_ = false;
    timer_ = VISIT_MIN + VISIT_RANGE * world.next();
    Hedgehog h;
    if (world.next() < 0.5f) {
      h.x = -ENTER_OUTSIDE * s;
      h.dir = 1.0f;
    } else {
      h.x = world.width + ENTER_OUTSIDE * s;
      h.dir = -1.0f;
    }
    hedgehog_ = h;
  }
  Hedgehog& h = *hedgehog_;
  const float next_x = h.x + h.dir * WALK_SPEED * s * dt;
  mushrooms.eat_floor_near(next_x + MOUTH_AHEAD * h.dir * s, MOUTH_REACH * s, world, motes);
  if (next_x > -LEAVE_OUTSIDE * s && next_x < world.width + LEAVE_OUTSIDE * s) {
    h.x = next_x;
    h.walk_phase += WALK_CADENCE * dt;
  } else {
    hedgehog_.reset();
  }
}

void HedgehogWalk::render(const MistWorld& world, FrameOutput& out) const {
  if (!hedgehog_) return;
  const float s = world.scale;
  Instance i;
  i.pos = {hedgehog_->x, world.height - HEDGEHOG_LIFT * s};
  i.size = HEDGEHOG_SIZE * s;
  i.color = {1.0f, 1.0f, 1.0f, 1.0f};
  i.shape = shape::HEDGEHOG;
  i.seed = hedgehog_->dir;
  i.aux = hedgehog_->walk_phase;
  i.layer = LAYER_FREE;
  out.instances.push_back(i);
}

}  // namespace nivora
