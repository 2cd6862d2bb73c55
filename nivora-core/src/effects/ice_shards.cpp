#include "nivora/core/effects/ice_shards.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nivora {
namespace {

// The ice shards' tuning; sizes, distances and speeds in logical pixels (times the
// layer scale), times in seconds, spin in radians per second.
struct ShardTuning {
  static constexpr float GRAVITY = 1300.0f;
  // Shattered frost: pieces leave their cell outward from the window's centre at
  // SPEED + up to SPEED_RANGE, lifted by LIFT + up to LIFT_RANGE, spinning either
  // way up to MAX_SPIN, sized SIZE + up to SIZE_RANGE, living LIFE + up to LIFE_RANGE.
  static constexpr float SHATTER_SPEED = 60.0f;
  static constexpr float SHATTER_SPEED_RANGE = 160.0f;
  static constexpr float SHATTER_LIFT = 40.0f;
  static constexpr float SHATTER_LIFT_RANGE = 120.0f;
  static constexpr float SHATTER_MAX_SPIN = 8.0f;
  static constexpr float SHATTER_SPIN_SPAN = 2.0f * SHATTER_MAX_SPIN;
  static constexpr float SHATTER_SIZE = 3.0f;
  static constexpr float SHATTER_SIZE_RANGE = 4.5f;
  static constexpr float SHATTER_LIFE = 0.9f;
  static constexpr float SHATTER_LIFE_RANGE = 0.7f;
  // A broken-off icicle piece: only one longer than MIN_LENGTH becomes a shard. It
  // keeps its own motion (up to MAX_SPEED) plus a sideways scatter, tilts and spins a
  // little, is sized by its length (at least MIN_SIZE) and lives LIFE + up to LIFE_RANGE.
  static constexpr float PIECE_MIN_LENGTH = 2.0f;
  static constexpr float PIECE_MAX_SPEED = 400.0f;
  static constexpr float PIECE_MAX_SCATTER = 15.0f;
  static constexpr float PIECE_SCATTER_SPAN = 2.0f * PIECE_MAX_SCATTER;
  static constexpr float PIECE_MAX_TILT = 0.15f;
  static constexpr float PIECE_TILT_SPAN = 2.0f * PIECE_MAX_TILT;
  static constexpr float PIECE_MAX_SPIN = 2.0f;
  static constexpr float PIECE_SPIN_SPAN = 2.0f * PIECE_MAX_SPIN;
  static constexpr float PIECE_SIZE_PER_LENGTH = 0.4f;
  static constexpr float PIECE_MIN_SIZE = 3.0f;
  static constexpr float PIECE_LIFE = 1.2f;
  static constexpr float PIECE_LIFE_RANGE = 0.8f;
  // Shards leave this many layer pixels below the bottom.
  static constexpr float GONE_BELOW = 20.0f;
  static constexpr Rgba COLOUR = {0.88f, 0.95f, 1.0f, 0.9f};  // alpha at full life
  // Each shard's shape variation follows from its life span.
  static constexpr float SHAPE_SEED_PER_LIFE = 37.0f;
};
using T = ShardTuning;

}  // namespace

void IceShards::shatter(const Rect& outline, const std::vector<ShatterCandidate>& broken, float cell,
                        WinterState& state) {
  const float s = state.scale;
  const std::size_t room = MAX_SHARDS - std::min(shards_.size(), MAX_SHARDS);
  const std::size_t n = std::min({room, broken.size(), MAX_PER_SHATTER});
  const float cx = outline.x + outline.w * 0.5f;
  const float cy = outline.y + outline.h * 0.5f;
  for (std::size_t i = 0; i < n; ++i) {
    const ShatterCandidate& from = broken[next_index(state.rng, broken.size())];
    float dx = from.centre.x - cx;
    float dy = from.centre.y - cy;
    const float distance = std::sqrt(dx * dx + dy * dy);
    if (distance > 0.0f && std::isfinite(distance)) {
      dx /= distance;
      dy /= distance;
    } else {
      dx = dy = 0.0f;
    }
    Shard sh;
    sh.x = from.centre.x + (2.0f * state.next() - 1.0f) * cell;
    sh.y = from.centre.y + (2.0f * state.next() - 1.0f) * cell;
    const float speed = (T::SHATTER_SPEED + T::SHATTER_SPEED_RANGE * state.next()) * s;
    const float lift = (T::SHATTER_LIFT + T::SHATTER_LIFT_RANGE * state.next()) * s;
    sh.vx = speed * dx;
    sh.vy = speed * dy - lift;
    sh.rot = 2.0f * std::numbers::pi_v<float> * state.next();
    sh.spin = T::SHATTER_SPIN_SPAN * state.next() - T::SHATTER_MAX_SPIN;
    sh.size = (T::SHATTER_SIZE + T::SHATTER_SIZE_RANGE * state.next()) * s;
    sh.life = sh.max_life = T::SHATTER_LIFE + T::SHATTER_LIFE_RANGE * state.next();
    sh.layer = LAYER_FREE;
    shards_.push_back(sh);
  }
}

void IceShards::add_piece(const FallingPiece& piece, WinterState& state) {
  const float s = state.scale;
  if (!(piece.length > T::PIECE_MIN_LENGTH * s) || shards_.size() >= MAX_SHARDS) return;
  float vx = piece.vx;
  float vy = piece.vy;
  const float speed = std::sqrt(vx * vx + vy * vy);
  const float max_speed = T::PIECE_MAX_SPEED * s;
  if (speed > max_speed) {
    vx *= max_speed / speed;
    vy *= max_speed / speed;
  }
  Shard sh;
  sh.x = piece.x;
  sh.y = piece.y;
  sh.vx = vx + (T::PIECE_SCATTER_SPAN * state.next() - T::PIECE_MAX_SCATTER) * s;
  sh.vy = vy;
  sh.rot = -T::PIECE_MAX_TILT + T::PIECE_TILT_SPAN * state.next();
  sh.spin = -T::PIECE_MAX_SPIN + T::PIECE_SPIN_SPAN * state.next();
  sh.size = std::max(T::PIECE_SIZE_PER_LENGTH * piece.length, T::PIECE_MIN_SIZE * s);
  sh.life = sh.max_life = T::PIECE_LIFE + T::PIECE_LIFE_RANGE * state.next();
  sh.layer = piece.layer;
  shards_.push_back(sh);
}

void IceShards::step(float dt, const Scene& scene, const WinterState& state) {
  const float gravity = T::GRAVITY * state.scale * dt;
  std::erase_if(shards_, [&](Shard& sh) {
    sh.vy += gravity;
    sh.x += sh.vx * dt;
    sh.y += sh.vy * dt;
    sh.rot += sh.spin * dt;
    sh.life -= dt;
    return !(sh.life > 0.0f && sh.y < scene.height + T::GONE_BELOW);
  });
}

void IceShards::render(FrameOutput& out) const {
  for (const Shard& sh : shards_) {
    Instance inst;
    inst.pos = {sh.x, sh.y};
    inst.size = sh.size;
    inst.rot = sh.rot;
    inst.color = T::COLOUR;
    inst.color.a = std::clamp(sh.life / sh.max_life, 0.0f, 1.0f) * T::COLOUR.a;
    inst.shape = shape::SHARD;
    inst.seed = T::SHAPE_SEED_PER_LIFE * sh.max_life;
    inst.layer = sh.layer;
    out.instances.push_back(inst);
  }
}

}  // namespace nivora
