#include "nivora/core/effects/snow_flakes.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

// The falling flakes' tuning; sizes and speeds in logical pixels.
struct FlakeTuning {
  // Flakes scale with the logical screen area relative to 1440 × 900, within these factors.
  static constexpr float REFERENCE_AREA = 1296000.0f;
  static constexpr float MIN_AREA_FACTOR = 0.4f;
  static constexpr float MAX_AREA_FACTOR = 2.5f;
  // Flakes wanted per reference area: this many at no intensity, the second more at full.
  static constexpr float BASE_COUNT = 70.0f;
  static constexpr float INTENSITY_COUNT = 110.0f;
  // A missing flake is added over about 8 s (1 / 0.125).
  static constexpr float REFILL_RATE = 0.125f;
  // New flakes enter across the width plus 5 % either side, just above the top.
  static constexpr float SPAWN_WIDTH = 1.1f;
  static constexpr float SPAWN_LEFT = 0.05f;
  static constexpr float SPAWN_ABOVE = 10.0f;
  // Fall speed and size from one draw u: speed + u × range, size + u² × range.
  static constexpr float FALL_SPEED = 25.0f;
  static constexpr float FALL_SPEED_RANGE = 30.0f;
  static constexpr float SIZE = 1.6f;
  static constexpr float SIZE_RANGE = 3.2f;
  static constexpr float PHASE_RANGE = 100.0f;
  // Velocity follows its wish at this rate (1/s).
  static constexpr float FOLLOW_RATE = 3.0f;
  // The common sideways drift and sway.
  static constexpr double SWAY_RADIANS_PER_SECOND = 0.7;
  static constexpr float DRIFT = 6.0f;
  static constexpr float SWAY = 14.0f;
  // Larger flakes fall faster.
  static constexpr float FALL_PER_SIZE = 9.0f;
  static constexpr float FALL_BASE = 22.0f;
  // The cursor pushes flakes within its reach away and along with its motion.
  static constexpr float CURSOR_REACH = 90.0f;
  static constexpr float CURSOR_MIN_DISTANCE = 0.1f;
  static constexpr float CURSOR_CARRY = 0.35f;
  static constexpr float CURSOR_PUSH = 260.0f;
  // A landing flake adds this fraction of its size to the snow.
  static constexpr float DEPOSIT_PER_SIZE = 0.25f;
  // Flakes leave below the layer or beyond its sides by these margins.
  static constexpr float BOTTOM_MARGIN = 10.0f;
  static constexpr float SIDE_MARGIN = 40.0f;
  static constexpr Rgba COLOR = {1.0f, 1.0f, 1.0f, 0.92f};
};
using T = FlakeTuning;

Flake new_flake(float x, float y, float s, WinterState& state) {
  const float speed = state.next();
  Flake f;
  f.x = x;
  f.y = y;
  f.vy = (T::FALL_SPEED + T::FALL_SPEED_RANGE * speed) * s;
  f.size = (T::SIZE + T::SIZE_RANGE * speed * speed) * s;
  f.phase = T::PHASE_RANGE * state.next();
  return f;
}

}  // namespace

std::size_t flake_target(float width, float height, const WinterState& state) {
  const float s = state.scale;
  const float area = std::clamp((width / s) * (height / s) / T::REFERENCE_AREA, T::MIN_AREA_FACTOR, T::MAX_AREA_FACTOR);
  const float wanted = std::floor(area * (T::INTENSITY_COUNT * state.intensity + T::BASE_COUNT) * state.settings.snow_amount);
  if (!(wanted > 0.0f)) return 0;
  return std::min(MAX_FLAKES, static_cast<std::size_t>(wanted));
}

void SnowFlakes::seed_initial(const Scene& scene, WinterState& state) {
  const std::size_t n = std::min(flake_target(scene.width, scene.height, state), MAX_FLAKES) / 2;
  for (std::size_t i = 0; i < n; ++i) {
    const float x = state.next() * scene.width;
    const float y = state.next() * scene.height;
    flakes_.push_back(new_flake(x, y, state.scale, state));
  }
}

void SnowFlakes::spawn(float dt, const Scene& scene, WinterState& state) {
  const std::size_t target = flake_target(scene.width, scene.height, state);
  if (flakes_.size() >= target) return;
  accumulator_ += static_cast<float>(target) * dt * T::REFILL_RATE;
  while (accumulator_ >= 1.0f && flakes_.size() < target) {
    accumulator_ -= 1.0f;
    const float x = (T::SPAWN_WIDTH * state.next() - T::SPAWN_LEFT) * scene.width;
    flakes_.push_back(new_flake(x, -T::SPAWN_ABOVE * state.scale, state.scale, state));
  }
}

void SnowFlakes::move_and_land(float dt, const Scene& scene, const SnowGround& ground, SnowCaps& caps,
                               const WinterState& state) {
  const float s = state.scale;
  const float follow = 1.0f - std::exp(-T::FOLLOW_RATE * dt);
  const float reach = T::CURSOR_REACH * s;
  const float max_height = state.max_cap_height();
  const float sway = state.clock_angle(T::SWAY_RADIANS_PER_SECOND);
  std::erase_if(flakes_, [&](Flake& f) {
    float want_x = T::DRIFT * s + T::SWAY * s * std::sin(sway + f.phase);
    float want_y = (T::FALL_PER_SIZE * f.size / s + T::FALL_BASE) * s;
    if (scene.cursor_present) {
      const float dx = f.x - scene.cursor.x;
      const float dy = f.y - scene.cursor.y;
      const float g = std::sqrt(dx * dx + dy * dy);
      if (g > T::CURSOR_MIN_DISTANCE && g < reach) {
        const float k = 1.0f - g / reach;
        want_x += T::CURSOR_CARRY * k * scene.cursor_velocity.x + T::CURSOR_PUSH * s * k * dx / g;
        want_y += T::CURSOR_CARRY * k * scene.cursor_velocity.y + T::CURSOR_PUSH * s * k * dy / g;
      }
    }
    f.vx += (want_x - f.vx) * follow;
    f.vy += (want_y - f.vy) * follow;
    const float prev_y = f.y;
    f.x += f.vx * dt;
    f.y += f.vy * dt;
    if (f.vy > 0.0f) {
      const SnowGround::Landing landing = ground.find_landing(caps, f.x, prev_y, f.y, 0.0f);
      if (landing.landed) {
        if (landing.deposit) {
          const float limit = landing.floor ? FLOOR_SNOW_FACTOR * max_height : max_height;
          SnowCaps::deposit(caps.all()[landing.cap], f.x, T::DEPOSIT_PER_SIZE * f.size * state.settings.snow_speed, limit,
                            state.spacing);
        }
        return true;
      }
    }
    return !(f.y < scene.height + T::BOTTOM_MARGIN * s && f.x > -T::SIDE_MARGIN * s &&
             f.x < scene.width + T::SIDE_MARGIN * s);
  });
}

void SnowFlakes::render(FrameOutput& out) const {
  for (const Flake& f : flakes_) {
    Instance inst;
    inst.pos = {f.x, f.y};
    inst.size = f.size;
    inst.color = T::COLOR;
    inst.shape = shape::FLAKE;
    inst.seed = f.phase;
    inst.layer = LAYER_FREE;
    out.instances.push_back(inst);
  }
}

}  // namespace nivora
