#include "nivora/core/effects/snow_clumps.h"

#include <algorithm>
#include <cmath>


namespace nivora {
namespace {

constexpr float CLUMP_LIFE = 4.0f;
constexpr float CLUMP_GRAVITY = 900.0f;
// Below this drag speed (× scale, px/s) a window keeps all its snow.
constexpr float SHED_MIN_SPEED = 150.0f;
constexpr float SHED_SPEED_RANGE = 1800.0f;
constexpr float SHED_MAX_FRACTION = 0.45f;

}  // namespace

void SnowClumps::add(const Clump& clump) {
  if (!full()) clumps_.push_back(clump);
}

void SnowClumps::drop_cap(const SnowCap& cap, WinterState& state) {
  const float s = state.scale;
  for (std::size_t k = 0; k < cap.heights.size(); ++k) {
    const float h = cap.heights[k];
    if (!(h > s) || full()) continue;
    Clump c;
    c.x = cap.column_x(k, state.spacing);
    c.y = cap.rect.y - 0.5f * h;
    c.vx = (20.0f * state.next() - 10.0f) * s;
    c.vy = (20.0f * state.next() - 5.0f) * s;
    c.size = std::clamp(0.5f * h, 2.0f * s, 7.0f * s);
    c.life = CLUMP_LIFE;
    c.layer = LAYER_FREE;
    clumps_.push_back(c);
  }
}

void SnowClumps::shed(SnowCap& cap, Vec2 displacement, float dt, float layer, WinterState& state) {
  const float s = state.scale;
  const float step_time = std::max(dt, 0.001f);
  const float vx = displacement.x / step_time;
  const float vy = displacement.y / step_time;
  const float speed = std::sqrt(vx * vx + vy * vy);
  const float fraction = std::clamp((speed - SHED_MIN_SPEED * s) / (SHED_SPEED_RANGE * s), 0.0f, SHED_MAX_FRACTION);
  if (!(fraction > 0.0f)) return;
  for (std::size_t k = 0; k < cap.heights.size(); ++k) {
    const float h = cap.heights[k];
    const float shed_height = fraction * h;
    if (!(shed_height >= 0.4f * s)) continue;
    cap.heights[k] = h - shed_height;
    if (full()) continue;
    const float x = cap.column_x(k, state.spacing);
    const float corner_drop = corner_drop_at(cap.rect, state.corner_radius, x);
    Clump c;
    c.x = x;
    c.y = cap.rect.y + corner_drop - (h - shed_height) - 0.5f * shed_height;
    c.vx = (24.0f * state.next() - 12.0f) * s + 0.25f * vx;
    c.vy = 20.0f * state.next() * s + 0.25f * vy;
    c.size = std::clamp(0.7f * shed_height + 1.2f * s, 1.8f * s, 6.0f * s);
    c.life = CLUMP_LIFE;
    c.layer = layer;
    clumps_.push_back(c);
  }
}

void SnowClumps::step(float dt, const Scene& scene, const SnowGround& ground, SnowCaps& caps, const WinterState& state) {
  const float s = state.scale;
  const float drag = 1.0f - std::min(1.5f * dt, 1.0f);
  const float max_height = state.max_cap_height();
  std::erase_if(clumps_, [&](Clump& c) {
    c.vy += CLUMP_GRAVITY * s * dt;
    c.vx *= drag;
    const float prev_y = c.y;
    c.x += c.vx * dt;
    c.y += c.vy * dt;
    c.life -= dt;
    if (c.vy > 0.0f) {
      const SnowGround::Landing landing = ground.find_landing(caps, c.x, prev_y, c.y, c.size);
      if (landing.landed) {
        if (landing.deposit) {
          const float limit = landing.floor ? FLOOR_SNOW_FACTOR * max_height : max_height;
          SnowCaps::deposit(caps.all()[landing.cap], c.x, 1.2f * c.size, limit, state.spacing);
        }
        return true;
      }
    }
    return !(c.life > 0.0f && c.y < scene.height + 20.0f * s);
  });
}

void SnowClumps::render(FrameOutput& out) const {
  for (const Clump& c : clumps_) {
    Instance inst;
    inst.pos = {c.x, c.y};
    inst.size = c.size;
    inst.color = {0.98f, 0.99f, 1.0f, std::min(2.0f * c.life, 1.0f) * 0.95f};
    inst.shape = shape::FLAKE;
    inst.seed = 31.0f * c.seed_value;
    inst.layer = c.layer;
    out.instances.push_back(inst);
  }
}

}  // namespace nivora
