#include "nivora/core/effects/snow_flakes.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

// Flakes scale with the logical screen area relative to 1440 × 900.
constexpr float REFERENCE_AREA = 1296000.0f;
constexpr float CURSOR_REACH = 90.0f;
// The common sideways sway of the flakes.
constexpr double SWAY_RADIANS_PER_SECOND = 0.7;

Flake new_flake(float x, float y, float s, WinterState& state) {
  const float speed = state.next();
  Flake f;
  f.x = x;
  f.y = y;
  f.vy = (25.0f + 30.0f * speed) * s;
  f.size = (1.6f + 3.2f * speed * speed) * s;
  f.phase = 100.0f * state.next();
  return f;
}

}  // namespace

std::size_t flake_target(float width, float height, const WinterState& state) {
  const float s = state.scale;
  const float area = std::clamp((width / s) * (height / s) / REFERENCE_AREA, 0.4f, 2.5f);
  const float wanted = std::floor(area * (110.0f * state.intensity + 70.0f) * state.settings.snow_amount);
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
  accumulator_ += static_cast<float>(target) * dt * 0.125f;
  while (accumulator_ >= 1.0f && flakes_.size() < target) {
    accumulator_ -= 1.0f;
    const float x = (1.1f * state.next() - 0.05f) * scene.width;
    flakes_.push_back(new_flake(x, -10.0f * state.scale, state.scale, state));
  }
}

void SnowFlakes::move_and_land(float dt, const Scene& scene, const SnowGround& ground, SnowCaps& caps,
                               const WinterState& state) {
  const float s = state.scale;
  const float follow = 1.0f - std::exp(-3.0f * dt);
  const float reach = CURSOR_REACH * s;
  const float max_height = state.max_cap_height();
  const float sway = state.clock_angle(SWAY_RADIANS_PER_SECOND);
  std::erase_if(flakes_, [&](Flake& f) {
    float want_x = 6.0f * s + 14.0f * s * std::sin(sway + f.phase);
    float want_y = (9.0f * f.size / s + 22.0f) * s;
    if (scene.cursor_present) {
      const float dx = f.x - scene.cursor.x;
      const float dy = f.y - scene.cursor.y;
      const float g = std::sqrt(dx * dx + dy * dy);
      if (g > 0.1f && g < reach) {
        const float k = 1.0f - g / reach;
        want_x += 0.35f * k * scene.cursor_velocity.x + 260.0f * s * k * dx / g;
        want_y += 0.35f * k * scene.cursor_velocity.y + 260.0f * s * k * dy / g;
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
          SnowCaps::deposit(caps.all()[landing.cap], f.x, 0.25f * f.size * state.settings.snow_speed, limit,
                            state.spacing);
        }
        return true;
      }
    }
    return !(f.y < scene.height + 10.0f * s && f.x > -40.0f * s && f.x < scene.width + 40.0f * s);
  });
}

void SnowFlakes::render(FrameOutput& out) const {
  for (const Flake& f : flakes_) {
    Instance inst;
    inst.pos = {f.x, f.y};
    inst.size = f.size;
    inst.color = {1.0f, 1.0f, 1.0f, 0.92f};
    inst.shape = shape::FLAKE;
    inst.seed = f.phase;
    inst.layer = LAYER_FREE;
    out.instances.push_back(inst);
  }
}

}  // namespace nivora
