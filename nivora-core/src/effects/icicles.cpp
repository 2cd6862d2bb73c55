#include "nivora/core/effects/icicles.h"

#include <algorithm>
#include <cmath>

#include "nivora/core/geom.h"

namespace nivora {
namespace {

// Icicles start fast so a fresh layer looks wintry at once.
constexpr float FAST_START_SECONDS = 8.0f;
constexpr float BREAK_MIN_SPEED = 500.0f;
constexpr float BREAK_SPEED_RANGE = 2500.0f;
constexpr float BREAK_MAX_CHANCE = 0.35f;
constexpr float MELT_REACH = 28.0f;
constexpr float MELT_RATE = 40.0f;
constexpr float DROP_GRAVITY = 900.0f;
constexpr float DROP_LIFE = 1.2f;
constexpr float DROP_SIZE = 2.2f;
constexpr Rgba DROP_COLOUR = {0.8f, 0.92f, 1.0f, 0.8f};  // alpha at full life
// A melting icicle longer than DRIP_MIN_LENGTH drips about DRIP_RATE drops a second.
constexpr float DRIP_MIN_LENGTH = 2.0f;
constexpr float DRIP_RATE = 6.0f;
// A piece that breaks off a dragged window keeps this share of the window's velocity.
constexpr float PIECE_CARRY = 0.4f;
constexpr float SHORTEST_STEP = 0.001f;  // seconds: a move over no time counts as over this
// New icicles: a chance per second per window side (higher in the fast start), room
// for one per ICICLE_SPACING of width (at ALLOWANCE_BASE + ALLOWANCE_PER_INTENSITY ×
// intensity of that), kept CORNER_CLEARANCE inside the rounded corners, growing to
// LENGTH_MIN + up to LENGTH_SPREAD (short ones more often).
constexpr float SPAWN_RATE = 1.5f;
constexpr float FAST_SPAWN_RATE = 12.0f;
constexpr float ICICLE_SPACING = 34.0f;
constexpr float ALLOWANCE_BASE = 0.4f;
constexpr float ALLOWANCE_PER_INTENSITY = 0.6f;
constexpr float CORNER_CLEARANCE = 3.0f;
constexpr float LENGTH_MIN = 6.0f;
constexpr float LENGTH_SPREAD = 30.0f;
constexpr float SEED_RANGE = 100.0f;
// Growth per second: GROWTH_BASE + GROWTH_PER_INTENSITY × intensity, FAST_GROWTH times that at first.
constexpr float GROWTH_BASE = 1.2f;
constexpr float GROWTH_PER_INTENSITY = 1.5f;
constexpr float FAST_GROWTH = 4.0f;
// The icicle shape's width at its root: BASE_WIDTH plus this share of its length.
constexpr float WIDTH_PER_LENGTH = 0.09f;
constexpr float BASE_WIDTH = 2.2f;
constexpr Rgba ICICLE_COLOUR = {0.86f, 0.94f, 1.0f, 0.9f};
// Room for one icicle every 34 logical pixels under a few dozen wide windows on a 4K layer.
constexpr std::size_t ICICLE_RESERVE = 2048;

FallingPiece piece_at(const Icicle& ice, const Rect& owner, float vx, float vy, float layer) {
  return {owner.x + ice.offset, owner.y + owner.h + 0.5f * ice.length, vx, vy, ice.length, layer};
}

}  // namespace

void Icicles::reserve() {
  icicles_.reserve(ICICLE_RESERVE);
  pieces_.reserve(ICICLE_RESERVE);
  drops_.reserve(MAX_DROPS);
}

void Icicles::step(float dt, const Scene& scene, WinterState& state, IceShards& shards) {
  follow_owners(dt, scene, state, shards);
  if (state.settings.icicles) spawn(dt, scene, state);
  grow_and_melt(dt, scene, state);
  move_drops(dt, scene);
}

void Icicles::follow_owners(float dt, const Scene& scene, WinterState& state, IceShards& shards) {
  const float s = state.scale;
  // Every icicle draws its break-off chance before any falling piece draws
  // for its shard, so the pieces wait here until all owners are checked.
  pieces_.clear();
  std::erase_if(icicles_, [&](Icicle& ice) {
    const OwnerLookup owner = find_owner(scene, ice.owner);
    if (owner.found && same_rect(owner.rect, ice.owner_rect)) return false;
    const bool same_size = owner.found && std::fabs(owner.rect.w - ice.owner_rect.w) <= SAME_RECT_TOLERANCE &&
                           std::fabs(owner.rect.h - ice.owner_rect.h) <= SAME_RECT_TOLERANCE;
    if (!same_size) {
      pieces_.push_back(piece_at(ice, ice.owner_rect, 0.0f, 0.0f, LAYER_FREE));
      return true;
    }
    const float step_time = std::max(dt, SHORTEST_STEP);
    const float vx = (owner.rect.x - ice.owner_rect.x) / step_time;
    const float vy = (owner.rect.y - ice.owner_rect.y) / step_time;
    ice.owner_rect = owner.rect;
    const float speed = std::sqrt(vx * vx + vy * vy);
    const float chance = std::clamp((speed - BREAK_MIN_SPEED * s) / (BREAK_SPEED_RANGE * s), 0.0f, BREAK_MAX_CHANCE);
    if (!(state.next() < chance)) return false;
    pieces_.push_back(piece_at(ice, owner.rect, PIECE_CARRY * vx, PIECE_CARRY * vy, owner.layer));
    return true;
  });
  for (const FallingPiece& piece : pieces_) shards.add_piece(piece, state);
}

void Icicles::spawn(float dt, const Scene& scene, WinterState& state) {
  const float s = state.scale;
  const float chance = dt * (state.clock() < FAST_START_SECONDS ? FAST_SPAWN_RATE : SPAWN_RATE);
  for (const EdgeSpan& span : scene.undersides) {
    const OwnerLookup owner = find_owner(scene, span.id);
    if (!owner.found) continue;
    const float allowance =
        std::floor((ALLOWANCE_PER_INTENSITY * state.intensity + ALLOWANCE_BASE) * owner.rect.w / (ICICLE_SPACING * s));
    const auto existing = std::count_if(icicles_.begin(), icicles_.end(),
                                        [&](const Icicle& ice) { return ice.owner == span.id; });
    if (!(static_cast<float>(existing) < allowance)) continue;
    if (!(state.next() < chance)) continue;
    const float lo = std::max(span.x0, owner.rect.x + state.corner_radius + CORNER_CLEARANCE * s);
    const float hi = std::min(span.x1, owner.rect.x + owner.rect.w - state.corner_radius - CORNER_CLEARANCE * s);
    Icicle ice;
    ice.owner_rect = owner.rect;
    ice.owner = span.id;
    ice.offset = lo + state.next() * (std::max(hi, lo) - lo) - owner.rect.x;
    const float reach = state.next();
    ice.max_length = (LENGTH_MIN + LENGTH_SPREAD * reach * reach) * s;
    ice.seed = SEED_RANGE * state.next();
    icicles_.push_back(ice);
  }
}

void Icicles::grow_and_melt(float dt, const Scene& scene, WinterState& state) {
  const float s = state.scale;
  const float growth = (GROWTH_PER_INTENSITY * state.intensity + GROWTH_BASE) * s * dt *
                       (state.clock() < FAST_START_SECONDS ? FAST_GROWTH : 1.0f);
  for (Icicle& ice : icicles_) {
    const float tip_x = ice.owner_rect.x + ice.offset;
    const float tip_y = ice.owner_rect.y + ice.owner_rect.h + ice.length;
    bool melting = false;
    if (scene.cursor_present) {
      const float dx = scene.cursor.x - tip_x;
      const float dy = scene.cursor.y - tip_y;
      melting = std::sqrt(dx * dx + dy * dy) < 0.5f * ice.length + MELT_REACH * s;
    }
    if (melting) {
      if (ice.length > DRIP_MIN_LENGTH * s && state.next() < DRIP_RATE * dt && drops_.size() < MAX_DROPS)
        drops_.push_back({tip_x, tip_y, 0.0f, 0.0f, DROP_SIZE * s, DROP_LIFE, DROP_LIFE});
      ice.length = std::max(0.0f, ice.length - MELT_RATE * s * dt);
    } else if (ice.length < ice.max_length) {
      ice.length = std::min(ice.max_length, ice.length + growth);
    }
  }
}

void Icicles::move_drops(float dt, const Scene& scene) {
  const float gravity = DROP_GRAVITY * scene.scale * dt;
  std::erase_if(drops_, [&](Drop& d) {
    d.vy += gravity;
    d.x += d.vx * dt;
    d.y += d.vy * dt;
    d.life -= dt;
    return !(d.life > 0.0f && d.y < scene.height);
  });
}

void Icicles::render_icicles(const Scene& scene, const WinterState& state, FrameOutput& out) const {
  const float s = state.scale;
  for (const Icicle& ice : icicles_) {
    if (!(ice.length >= s)) continue;
    const float x = ice.owner_rect.x + ice.offset;
    if (!on_span_of(scene.undersides, ice.owner, x)) continue;
    Instance inst;
    inst.pos = {x, ice.owner_rect.y + ice.owner_rect.h + 0.5f * ice.length};
    inst.size = 0.5f * ice.length;
    inst.color = ICICLE_COLOUR;
    inst.shape = shape::ICICLE;
    inst.seed = ice.seed;
    inst.aux = (WIDTH_PER_LENGTH * ice.length + BASE_WIDTH * s) / (0.5f * ice.length);
    inst.layer = owner_layer(scene, ice.owner);
    out.instances.push_back(inst);
  }
}

void Icicles::render_drops(FrameOutput& out) const {
  for (const Drop& d : drops_) {
    Instance inst;
    inst.pos = {d.x, d.y};
    inst.size = d.size;
    inst.color = DROP_COLOUR;
    inst.color.a = d.life / d.max_life * DROP_COLOUR.a;
    inst.shape = shape::DROPLET;
    inst.layer = LAYER_FREE;
    out.instances.push_back(inst);
  }
}

}  // namespace nivora
