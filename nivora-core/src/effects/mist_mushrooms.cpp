#include "nivora/core/effects/mist_mushrooms.h"

#include <algorithm>
#include <cmath>

#include "nivora/core/effects/winter_state.h"
#include "nivora/core/geom.h"
#include "nivora/core/rng.h"

namespace nivora {
namespace {

constexpr float MIN_LEDGE = 40.0f;       // × scale: shorter ledges get no mushrooms
constexpr float LEDGE_INSET = 14.0f;     // × scale from either end
constexpr float MIN_FULL_SIZE = 10.0f;
constexpr float FULL_SIZE_RANGE = 6.0f;
constexpr float PRE_GROWN_AGE = 120.0f;  // seconds at most
constexpr float MIN_LIFETIME = 180.0f;
constexpr float LIFETIME_RANGE = 180.0f;
constexpr float GROW_SECONDS = 50.0f;
constexpr float WITHER_SECONDS = 6.0f;
constexpr float WITHERED = 0.15f;        // of the full size: gone in spores
constexpr int WITHER_SPORES = 6;
constexpr float WOBBLE_DECAY = 4.0f;     // per second
constexpr float BUMP_REACH = 6.0f;       // × scale, plus BUMP_SIZE_REACH × size
constexpr float BUMP_SIZE_REACH = 1.6f;
constexpr float BUMP_SPEED = 40.0f;      // × scale
constexpr float BUMP_READY = 0.2f;       // a wobble below this can be bumped again
constexpr int BUMP_SPORES = 6;
constexpr int EATEN_SPORES = 4;

bool planting_ledge(const EdgeSpan& ledge, float s) {
  return ledge.id != DOCK_ID && ledge.x1 - ledge.x0 > MIN_LEDGE * s;
}

// How far the owner's rounded top lies below its y at x.
float corner_drop(const Rect& owner, float corner_radius, float x) {
  return surface_y(owner, corner_radius, x) - owner.y;
}

bool moved(const Rect& a, const Rect& b) { return !same_rect(a, b); }

}  // namespace

std::size_t Mushrooms::limit(float intensity) {
  return static_cast<std::size_t>(std::floor(14.0f * intensity + 6.0f));
}

void Mushrooms::plant(const Scene& scene, MistWorld& world, bool pre_grown) {
  if (mushrooms_.size() >= std::min(limit(world.intensity), MAX_MUSHROOMS)) return;
  const float s = world.scale;
  const auto candidates = static_cast<std::uint64_t>(
      std::count_if(scene.ledges.begin(), scene.ledges.end(), [s](const EdgeSpan& l) { return planting_ledge(l, s); }));
  if (candidates == 0) return;
  std::uint64_t pick = next_index(world.rng, candidates);
  const EdgeSpan* ledge = nullptr;
  for (const EdgeSpan& l : scene.ledges) {
    if (!planting_ledge(l, s)) continue;
    if (pick-- == 0) {
      ledge = &l;
      break;
    }
  }
  const OwnerLookup owner = find_owner(scene, ledge->id);
  if (!owner.found) return;
  Mushroom m;
  const float x = ledge->x0 + LEDGE_INSET * s + world.next() * (ledge->x1 - ledge->x0 - 2.0f * LEDGE_INSET * s);
  m.full_size = (MIN_FULL_SIZE + FULL_SIZE_RANGE * world.next()) * s;
  if (pre_grown) m.size = (0.5f + 0.5f * world.next()) * m.full_size;
  m.seed = 100.0f * world.next();
  if (pre_grown) m.age = PRE_GROWN_AGE * world.next();
  m.lifetime = MIN_LIFETIME + LIFETIME_RANGE * world.next();
  m.owner = owner.rect;
  m.owner_id = ledge->id;
  m.offset_x = x - owner.rect.x;
  mushrooms_.push_back(m);
}

void Mushrooms::step(float dt, const Scene& scene, MistWorld& world, Motes& motes) {
  const float s = world.scale;
  const float wobble_keep = std::exp(-WOBBLE_DECAY * dt);
  const float vx = scene.cursor_velocity.x;
  const float vy = scene.cursor_velocity.y;
  const bool cursor_fast = scene.cursor_present && std::sqrt(vx * vx + vy * vy) > BUMP_SPEED * s;
  std::size_t kept = 0;
  // Walks the list by index: spawning motes never touches this list, and removed
  // mushrooms are squeezed out in place so the order stays.
  for (std::size_t k = 0; k < mushrooms_.size(); ++k) {
    Mushroom m = mushrooms_[k];
    const float x = m.x();
    const OwnerLookup owner = find_owner(scene, m.owner_id);
    if (!owner.found || moved(owner.rect, m.owner) || !on_span_of(scene.ledges, m.owner_id, x)) {
      motes.falling_mushroom(world, {x, m.owner.y - m.size}, m.size, m.seed);
      continue;
    }
    m.age += dt;
    if (m.age > m.lifetime) {
      m.size -= dt * m.full_size / WITHER_SECONDS;
      if (m.size <= WITHERED * m.full_size) {
        motes.spores(world, x, m.owner.y - m.size, WITHER_SPORES, owner.layer);
        continue;
      }
    } else {
      m.size = std::min(m.full_size, m.size + dt * m.full_size / GROW_SECONDS);
    }
    m.wobble *= wobble_keep;
    if (cursor_fast && m.wobble < BUMP_READY) {
      const Vec2 cap{x, m.owner.y + corner_drop(m.owner, world.corner_radius, x) - m.size};
      const float dx = scene.cursor.x - cap.x;
      const float dy = scene.cursor.y - cap.y;
      if (std::sqrt(dx * dx + dy * dy) < BUMP_REACH * s + BUMP_SIZE_REACH * m.size) {
        m.wobble = 1.0f;
        motes.spores(world, cap.x, cap.y, BUMP_SPORES, owner.layer);
      }
    }
    mushrooms_[kept++] = m;
  }
  mushrooms_.resize(kept);
}

void Mushrooms::eat_floor_near(float mouth_x, float reach, MistWorld& world, Motes& motes) {
  std::size_t kept = 0;
  for (std::size_t k = 0; k < mushrooms_.size(); ++k) {
    const Mushroom& m = mushrooms_[k];
    if (m.owner_id == FLOOR_ID && std::fabs(m.x() - mouth_x) <= reach) {
      motes.spores(world, m.x(), world.height - m.size, EATEN_SPORES, LAYER_FREE);
      continue;
    }
    mushrooms_[kept++] = m;
  }
  mushrooms_.resize(kept);
}

void Mushrooms::render(const Scene& scene, const MistWorld& world, FrameOutput& out) const {
  const float s = world.scale;
  for (const Mushroom& m : mushrooms_) {
    if (m.size < s) continue;
    const float x = m.x();
    Instance i;
    i.pos = {x, m.owner.y + corner_drop(m.owner, world.corner_radius, x) - m.size + s};
    i.size = m.size;
    i.rot = 0.3f * m.wobble * std::sin(8.0f * m.wobble * (1.0f - m.wobble));
    i.color = {1.0f, 1.0f, 1.0f, 1.0f};
    i.shape = shape::MUSHROOM;
    i.seed = m.seed;
    i.layer = owner_layer(scene, m.owner_id);
    out.instances.push_back(i);
  }
}

}  // namespace nivora
