/*
 * Holds the tide effect's shared TideState and drives it through the water and beach-life step
 * functions. reset sizes every per-column array from the scene width, builds the sand profile and
 * pre-seeds the beach with objects. Each step runs the water stages, then beach life, then the
 * surge, in a fixed order. render emits water, beach life and droplets in turn. special only flags
 * a boat launch for step_boat to pick up.
 */
#include "nivora/core/effects/tide_effect.h"

#include <algorithm>
#include <cmath>

#include "nivora/core/effects/tide_beach.h"
#include "nivora/core/effects/tide_water.h"
#include "nivora/core/noise.h"

namespace nivora {
namespace {

// The beach is 16 to 30 logical pixels high with a gentle profile.
constexpr float SAND_BASE = 16.0f;
constexpr float SAND_RISE = 14.0f;
constexpr float SAND_WAVELENGTH = 0.006f;  // noise units per logical pixel
constexpr float SAND_PHASE_SPREAD = 50.0f;
constexpr std::uint32_t SAND_NOISE_SEED = 77;

// Object list room: the largest beach plus the few fading out at once.
constexpr std::size_t OBJECT_RESERVE = 64;

}  // namespace

TideEffect::TideEffect(const TideSeeds& seeds) {
  state_.rng = seeds.rng;
  state_.tide_phase = seeds.phase;
}

void TideEffect::reset(const Scene& scene) {
  TideState& t = state_;
  const float s = scene.scale;
  t.scale = s;
  t.spacing = TIDE_COLUMN_SPACING * s;
  t.band = TIDE_BAND * s;
  t.width = scene.width;
  t.height = scene.height;
  // Two columns beyond the width's worth. For example, width 800 at spacing 8 gives 100 + 2 = 102,
  // so rounding at the right edge still lands on a column.
  const auto n = static_cast<std::size_t>(std::ceil(scene.width / t.spacing)) + 2;
  t.wave.assign(n, 0.0f);
  t.wave_vel.assign(n, 0.0f);
  t.breaker_timer.assign(n, 0.0f);
  t.dry.assign(n, 0);
  t.sand.resize(n);
  const float logical_spacing = t.spacing / s;
  for (std::size_t i = 0; i < n; ++i) {
    // The noise coordinate is in logical pixels, so the sand keeps its shape at any scale. The
    // seeded tide phase shifts where along the noise the beach starts.
    const float u = SAND_WAVELENGTH * logical_spacing * static_cast<float>(i) + SAND_PHASE_SPREAD * t.tide_phase;
    t.sand[i] = (SAND_RISE * noise1(u, SAND_NOISE_SEED, 3) + SAND_BASE) * s;
  }
  t.droplets.clear();
  t.droplets.reserve(MAX_TIDE_DROPLETS);
  t.objects.clear();
  t.objects.reserve(OBJECT_RESERVE);
  t.crab.reset();
  t.boat.reset();
  t.fish.reset();
  // The level, swell and dry flags are set before the spawn passes, because those passes read
  // them.
  t.follow_clock();
  update_dry_columns(t, scene);
  // The beach opens already decorated.
  const auto passes = static_cast<int>(std::floor(6.0f * t.intensity + 6.0f));
  for (int i = 0; i < passes; ++i) {
    t.object_timer = 0.0f;
    step_beach_objects(t, 0.0f, scene);
  }
  // The opening objects skip their fade-in.
  for (BeachObject& o : t.objects) o.alpha = 1.0f;
}

void TideEffect::step(float dt, const Scene& scene) {
  TideState& t = state_;
  t.width = scene.width;
  t.height = scene.height;
  t.clock.advance();
  t.follow_clock();
  // Dry columns are only recomputed when the scene reports a change.
  if (scene.changed) update_dry_columns(t, scene);
  push_from_moved_windows(t, dt, scene);
  stir_with_cursor(t, scene);
  propagate_waves(t, dt);
  throw_breakers(t, dt);
  move_droplets(t, dt);
  step_beach_objects(t, dt, scene);
  step_crab(t, dt, scene);
  step_boat(t, dt, scene);
  step_fish(t, dt);
  advance_surge(t, dt);
}

void TideEffect::render(const Scene&, FrameOutput& out) const {
  render_water(state_, out);
  render_beach_life(state_, out);
  render_droplets(state_, out);
}

void TideEffect::set_intensity(float intensity) { state_.intensity = clamped_intensity(intensity, state_.intensity); }

// The request waits until no boat is out, and the launch then happens on the next step.
bool TideEffect::special() {
  state_.boat_requested = true;
  return true;
}

}  // namespace nivora
