#include "nivora/core/effects/ice_shards.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nivora {
namespace {

constexpr float SHARD_GRAVITY = 1300.0f;
constexpr float PIECE_MAX_SPEED = 400.0f;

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
    const float speed = (60.0f + 160.0f * state.next()) * s;
    const float lift = (40.0f + 120.0f * state.next()) * s;
    sh.vx = speed * dx;
    sh.vy = speed * dy - lift;
    sh.rot = 2.0f * std::numbers::pi_v<float> * state.next();
    sh.spin = 16.0f * state.next() - 8.0f;
    sh.size = (3.0f + 4.5f * state.next()) * s;
    sh.life = sh.max_life = 0.9f + 0.7f * state.next();
    sh.layer = LAYER_FREE;
    shards_.push_back(sh);
  }
}

void IceShards::add_piece(const FallingPiece& piece, WinterState& state) {
  const float s = state.scale;
  if (!(piece.length > 2.0f * s) || shards_.size() >= MAX_SHARDS) return;
  float vx = piece.vx;
  float vy = piece.vy;
  const float speed = std::sqrt(vx * vx + vy * vy);
  const float max_speed = PIECE_MAX_SPEED * s;
  if (speed > max_speed) {
    vx *= max_speed / speed;
    vy *= max_speed / speed;
  }
  Shard sh;
  sh.x = piece.x;
  sh.y = piece.y;
  sh.vx = vx + (30.0f * state.next() - 15.0f) * s;
  sh.vy = vy;
  sh.rot = -0.15f + 0.3f * state.next();
  sh.spin = -2.0f + 4.0f * state.next();
  sh.size = std::max(0.4f * piece.length, 3.0f * s);
  sh.life = sh.max_life = 1.2f + 0.8f * state.next();
  sh.layer = piece.layer;
  shards_.push_back(sh);
}

void IceShards::step(float dt, const Scene& scene, const WinterState& state) {
  const float gravity = SHARD_GRAVITY * state.scale * dt;
  std::erase_if(shards_, [&](Shard& sh) {
    sh.vy += gravity;
    sh.x += sh.vx * dt;
    sh.y += sh.vy * dt;
    sh.rot += sh.spin * dt;
    sh.life -= dt;
    return !(sh.life > 0.0f && sh.y < scene.height + 20.0f);
  });
}

void IceShards::render(FrameOutput& out) const {
  for (const Shard& sh : shards_) {
    Instance inst;
    inst.pos = {sh.x, sh.y};
    inst.size = sh.size;
    inst.rot = sh.rot;
    inst.color = {0.88f, 0.95f, 1.0f, std::clamp(sh.life / sh.max_life, 0.0f, 1.0f) * 0.9f};
    inst.shape = shape::SHARD;
    inst.seed = 37.0f * sh.max_life;
    inst.layer = sh.layer;
    out.instances.push_back(inst);
  }
}

}  // namespace nivora
