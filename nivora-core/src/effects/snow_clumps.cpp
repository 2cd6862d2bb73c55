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
constexpr float SHORTEST_STEP = 0.001f;  // seconds: a move over no time counts as over this
// Columns that would shed less than this keep their snow.
constexpr float MIN_SHED_HEIGHT = 0.4f;
// Shed clumps scatter sideways up to SHED_SCATTER either way, fall at up to
// SHED_FALL and keep SHED_CARRY of the window's velocity; their size follows the
// height shed, within limits.
constexpr float SHED_SCATTER = 12.0f;
constexpr float SHED_SCATTER_SPAN = 2.0f * SHED_SCATTER;
constexpr float SHED_FALL = 20.0f;
constexpr float SHED_CARRY = 0.25f;
constexpr float SHED_SIZE_PER_HEIGHT = 0.7f;
constexpr float SHED_SIZE_BASE = 1.2f;
constexpr float SHED_MIN_SIZE = 1.8f;
constexpr float SHED_MAX_SIZE = 6.0f;
// A cap dropped whole (its window gone) falls apart into clumps that scatter up to
// DROP_SCATTER either way and start between DROP_RISE upwards and
// DROP_FALL_SPAN - DROP_RISE downwards.
constexpr float DROP_SCATTER = 10.0f;
constexpr float DROP_SCATTER_SPAN = 2.0f * DROP_SCATTER;
constexpr float DROP_RISE = 5.0f;
constexpr float DROP_FALL_SPAN = 20.0f;
constexpr float DROP_MIN_SIZE = 2.0f;
constexpr float DROP_MAX_SIZE = 7.0f;
constexpr float AIR_DRAG = 1.5f;  // per second, on the sideways speed
// A landing clump adds this share of its size to the snow.
constexpr float DEPOSIT_PER_SIZE = 1.2f;
constexpr float GONE_BELOW = 20.0f;  // clumps leave this far below the layer
// Clumps fade out over their last 1 / FADE_RATE seconds.
constexpr float FADE_RATE = 2.0f;
constexpr Rgba COLOUR = {0.98f, 0.99f, 1.0f, 0.95f};
constexpr float SHAPE_SEED_SCALE = 31.0f;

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
    c.vx = (DROP_SCATTER_SPAN * state.next() - DROP_SCATTER) * s;
    c.vy = (DROP_FALL_SPAN * state.next() - DROP_RISE) * s;
    c.size = std::clamp(0.5f * h, DROP_MIN_SIZE * s, DROP_MAX_SIZE * s);
    c.life = CLUMP_LIFE;
    c.layer = LAYER_FREE;
    clumps_.push_back(c);
  }
}

void SnowClumps::shed(SnowCap& cap, Vec2 displacement, float dt, float layer, WinterState& state) {
  const float s = state.scale;
  const float step_time = std::max(dt, SHORTEST_STEP);
  const float vx = displacement.x / step_time;
  const float vy = displacement.y / step_time;
  const float speed = std::sqrt(vx * vx + vy * vy);
  const float fraction = std::clamp((speed - SHED_MIN_SPEED * s) / (SHED_SPEED_RANGE * s), 0.0f, SHED_MAX_FRACTION);
  if (!(fraction > 0.0f)) return;
  for (std::size_t k = 0; k < cap.heights.size(); ++k) {
    const float h = cap.heights[k];
    const float shed_height = fraction * h;
    if (!(shed_height >= MIN_SHED_HEIGHT * s)) continue;
    cap.heights[k] = h - shed_height;
    if (full()) continue;
    const float x = cap.column_x(k, state.spacing);
    const float corner_drop = corner_drop_at(cap.rect, state.corner_radius, x);
    Clump c;
    c.x = x;
    c.y = cap.rect.y + corner_drop - (h - shed_height) - 0.5f * shed_height;
    c.vx = (SHED_SCATTER_SPAN * state.next() - SHED_SCATTER) * s + SHED_CARRY * vx;
    c.vy = SHED_FALL * state.next() * s + SHED_CARRY * vy;
    c.size = std::clamp(SHED_SIZE_PER_HEIGHT * shed_height + SHED_SIZE_BASE * s, SHED_MIN_SIZE * s, SHED_MAX_SIZE * s);
    c.life = CLUMP_LIFE;
    c.layer = layer;
    clumps_.push_back(c);
  }
}

void SnowClumps::step(float dt, const Scene& scene, const SnowGround& ground, SnowCaps& caps, const WinterState& state) {
  const float s = state.scale;
  const float drag = 1.0f - std::min(AIR_DRAG * dt, 1.0f);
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
          SnowCaps::deposit(caps.all()[landing.cap], c.x, DEPOSIT_PER_SIZE * c.size, limit, state.spacing);
        }
        return true;
      }
    }
    return !(c.life > 0.0f && c.y < scene.height + GONE_BELOW * s);
  });
}

void SnowClumps::render(FrameOutput& out) const {
  for (const Clump& c : clumps_) {
    Instance inst;
    inst.pos = {c.x, c.y};
    inst.size = c.size;
    inst.color = COLOUR;
    inst.color.a = std::min(FADE_RATE * c.life, 1.0f) * COLOUR.a;
    inst.shape = shape::FLAKE;
    inst.seed = SHAPE_SEED_SCALE * c.seed_value;
    inst.layer = c.layer;
    out.instances.push_back(inst);
  }
}

}  // namespace nivora
