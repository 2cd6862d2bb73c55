// Grass and flowers of the meadow.
#include <algorithm>
#include <cmath>

#include "nivora/core/effects/meadow_life.h"
#include "nivora/core/effects/meadow_time.h"
#include "nivora/core/rng.h"

namespace nivora {
namespace {

constexpr float FLOWER_SPACING = 16.0f;   // logical pixels of floor per flower
constexpr float FLOWER_NEIGHBOUR = 9.0f;  // no two flowers closer than this
constexpr float GRASS_CELL = 11.0f;
constexpr float GRASS_START = 0.15f;
constexpr float GRASS_GROW_SECONDS = 240.0f;
constexpr float GROW_SECONDS = 35.0f;
constexpr float WILT_SECONDS = 8.0f;
constexpr float MAX_SWAY = 0.7f;
constexpr float STEM_STIFFNESS = 18.0f;
constexpr float STEM_DAMPING = 3.0f;
constexpr float BRUSH_RADIUS = 30.0f;
constexpr float BRUSH_SPEED = 30.0f;
constexpr float BURST_GROWTH = 0.4f;
constexpr float CURSOR_BURST_REGROW = 60.0f;
constexpr float GUST_BURST_REGROW = 80.0f;
constexpr float GUST_BURST_STRENGTH = 0.6f;
// Gusts sweep the meadow in bands: a wave of this many radians per pixel moving at
// GUST_BAND_RATE (radians per second); balls burst where it is above GUST_BAND_PEAK.
constexpr double GUST_BAND_RATE = 1.0;
constexpr float GUST_BAND_WAVES = 0.37f;
constexpr float GUST_BAND_PEAK = 0.9f;
// The wind on a stem: STEM_WIND × (GUST_SWAY × gust + BREEZE_SWAY × breeze about its middle).
constexpr float STEM_WIND = 6.0f;
constexpr float GUST_SWAY = 0.5f;
constexpr float BREEZE_SWAY = 0.4f;
// A brushing cursor bends stems by BRUSH_PUSH per BRUSH_PUSH_SPEED of its sideways
// speed, up to BRUSH_MAX_PUSHES of those.
constexpr float BRUSH_PUSH = 12.0f;
constexpr float BRUSH_PUSH_SPEED = 400.0f;
constexpr float BRUSH_MAX_PUSHES = 3.0f;

// A new flower: the kind by one draw (daisy below the first share, tulip below the
// second, clover below the third, dandelion above), a size of MIN + up to SPREAD
// (clovers are smaller), a variation in [0, VARIATION_RANGE), the delay before a
// dandelion turns into a ball and its lifetime, each MIN + up to SPREAD.
constexpr float DAISY_BELOW = 0.3f;
constexpr float TULIP_BELOW = 0.5f;
constexpr float CLOVER_BELOW = 0.75f;
constexpr float CLOVER_SIZE_MIN = 12.0f;
constexpr float CLOVER_SIZE_SPREAD = 6.0f;
constexpr float FLOWER_SIZE_MIN = 20.0f;
constexpr float FLOWER_SIZE_SPREAD = 16.0f;
constexpr float VARIATION_RANGE = 100.0f;
constexpr float BALL_DELAY_MIN = 60.0f;
constexpr float BALL_DELAY_SPREAD = 80.0f;
constexpr float LIFETIME_MIN = 240.0f;
constexpr float LIFETIME_SPREAD = 240.0f;
// Keeps an absurd layer width's flower count inside what a size_t holds.
constexpr float MOST_FLOWERS_FITTED = 1e6f;

bool on_floor_span(const Scene& scene, float x) {
  return std::any_of(scene.ledges.begin(), scene.ledges.end(), [&](const EdgeSpan& e) {
    return e.id == FLOOR_ID && e.x0 <= x && x <= e.x1;
  });
}

std::size_t grass_columns(float width, float cell) {
  const float columns = std::ceil(width / cell);
  return (columns > 0.0f ? static_cast<std::size_t>(columns) : 0) + 1;
}

void burst_ball(Flower& f, float regrow) {
  f.seed_ball = false;
  f.ball_timer = regrow;
  f.growth = BURST_GROWTH;
}

}  // namespace

void Meadow::reserve(const Scene& scene) {
  flowers.reserve(MAX_FLOWERS);
  bursts.reserve(MAX_FLOWERS);
  grass.reserve(grass_columns(scene.width, GRASS_CELL * scene.scale));
}

void Meadow::clear() {
  flowers.clear();
  grass.clear();
  lamb.reset();
  butterfly.reset();
}

std::size_t Meadow::flower_limit(const Scene& scene) const {
  const float fit = std::floor(scene.width / (FLOWER_SPACING * scene.scale));
  return fit > 0.0f ? std::min(static_cast<std::size_t>(std::min(fit, MOST_FLOWERS_FITTED)), MAX_FLOWERS) : 0;
}

bool Meadow::accepts_flower(float x, const Scene& scene) const {
  if (flowers.size() >= flower_limit(scene)) return false;
  const float near = FLOWER_NEIGHBOUR * scene.scale;
  return std::none_of(flowers.begin(), flowers.end(), [&](const Flower& f) { return std::abs(f.x - x) < near; });
}

void Meadow::plant(float x, const Scene& scene) {
  const float s = scene.scale;
  Flower f;
  f.x = x;
  const float pick = next_f32(rng);
  f.kind = pick < DAISY_BELOW    ? FLOWER_DAISY
           : pick < TULIP_BELOW  ? FLOWER_TULIP
           : pick < CLOVER_BELOW ? FLOWER_CLOVER
                                 : FLOWER_DANDELION;
  const float r = next_f32(rng);
  f.size = f.kind == FLOWER_CLOVER ? s * (CLOVER_SIZE_MIN + CLOVER_SIZE_SPREAD * r)
                                   : s * (FLOWER_SIZE_MIN + FLOWER_SIZE_SPREAD * r);
  f.variation = VARIATION_RANGE * next_f32(rng);
  f.ball_timer = BALL_DELAY_MIN + BALL_DELAY_SPREAD * next_f32(rng);
  f.lifetime = LIFETIME_MIN + LIFETIME_SPREAD * next_f32(rng);
  flowers.push_back(f);
}

void Meadow::grow_grass(float dt, const Scene& scene) {
  grass_cell = GRASS_CELL * scene.scale;
  const std::size_t columns = grass_columns(scene.width, grass_cell);
  // A new layer width restarts the grass.
  if (grass.size() != columns) grass.assign(columns, GRASS_START);
  for (float& g : grass) g = std::min(g + dt / GRASS_GROW_SECONDS, 1.0f);
}

void Meadow::age_flowers(float dt) {
  for (Flower& f : flowers) f.age += dt;
  std::erase_if(flowers, [](const Flower& f) { return f.age >= f.lifetime + WILT_SECONDS; });
}

void Meadow::step_flowers(const MeadowStep& step, const Scene& scene) {
  const float dt = step.dt;
  const float s = scene.scale;
  const float g = step.gust;
  bursts.clear();
  std::erase_if(flowers, [&](const Flower& f) { return !on_floor_span(scene, f.x); });

  const float cursor_speed = std::hypot(scene.cursor_velocity.x, scene.cursor_velocity.y);
  const bool brushing = scene.cursor_present && cursor_speed > BRUSH_SPEED * s;
  const float push =
      BRUSH_PUSH * std::clamp(scene.cursor_velocity.x / (BRUSH_PUSH_SPEED * s), -BRUSH_MAX_PUSHES, BRUSH_MAX_PUSHES);
  const float band_angle = periodic_angle(GUST_BAND_RATE, step.clock);

  for (Flower& f : flowers) {
    if (f.age > f.lifetime) {
      f.seed_ball = false;
      f.growth = std::max(0.0f, f.growth - dt / WILT_SECONDS);
    } else {
      f.growth = std::min(1.0f, f.growth + dt / GROW_SECONDS);
    }

    const float breeze = meadow_breeze(f.x, s, step.clock);
    float w = STEM_WIND * (GUST_SWAY * g + BREEZE_SWAY * (breeze - 0.5f));

    if (brushing) {
      const Vec2 head{f.x, scene.height - f.growth * f.size};
      const float d = std::hypot(head.x - scene.cursor.x, head.y - scene.cursor.y);
      if (d < BRUSH_RADIUS * s + 0.5f * f.size) {
        w += push;
        if (f.seed_ball) {
          burst_ball(f, CURSOR_BURST_REGROW);
          bursts.push_back(head);
        }
      }
    }

    f.sway_vel += (w - STEM_STIFFNESS * f.sway - STEM_DAMPING * f.sway_vel) * dt;
    f.sway = std::clamp(f.sway + f.sway_vel * dt, -MAX_SWAY, MAX_SWAY);

    if (f.kind == FLOWER_DANDELION && f.growth >= 1.0f && !f.seed_ball) {
      f.ball_timer -= dt;
      if (f.ball_timer <= 0.0f) f.seed_ball = true;
    }

    // Gusts sweep the meadow in bands, so neighbouring balls burst together.
    if (g > GUST_BURST_STRENGTH && f.seed_ball && std::sin(band_angle + GUST_BAND_WAVES * f.x) > GUST_BAND_PEAK) {
      burst_ball(f, GUST_BURST_REGROW);
      bursts.push_back({f.x, scene.height - f.size});
    }
  }
}

}  // namespace nivora
