#include "nivora/core/effects/tide_state.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "nivora/core/noise.h"
#include "nivora/core/rng.h"

namespace nivora {
namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;
constexpr double STEPS_PER_SECOND = 30.0;
constexpr std::uint64_t STEPS_PER_TIDE = static_cast<std::uint64_t>(TIDE_PERIOD_SECONDS * STEPS_PER_SECOND);

// Travelling swell, in logical pixels: a fast and a slow sine and a noisy part.
constexpr float SWELL_FAST_AMPLITUDE = 3.5f;
constexpr float SWELL_SLOW_AMPLITUDE = 7.0f;
constexpr float SWELL_NOISE_AMPLITUDE = 6.0f;
constexpr std::uint32_t SWELL_NOISE_SEED = 21;
constexpr int SWELL_NOISE_OCTAVES = 3;
// The fast sine runs at SWELL_FAST_RATE radians per second, the slow one at one;
// both waves and the noise stretch along the shore by these factors per logical pixel.
constexpr double SWELL_FAST_RATE = 0.7;
constexpr double SWELL_NOISE_RATE = 0.08;
constexpr float SWELL_FAST_WAVES = 0.021f;
constexpr float SWELL_FAST_PHASE = 1.3f;
constexpr float SWELL_SLOW_WAVES = 0.009f;
constexpr float SWELL_NOISE_STRETCH = 0.004f;
constexpr float MIN_WATER = 2.0f;  // a wet column never runs completely empty

// The surge crest: a steep front and a long back.
constexpr float CREST_HEIGHT = 46.0f;
constexpr float CREST_FRONT = 50.0f;
constexpr float CREST_BACK = 150.0f;

// Tide level range above the bottom edge, logical pixels.
constexpr float LOW_WATER = 8.0f;
constexpr float TIDE_RANGE = 36.0f;

// Beach objects at once: OBJECTS_BASE + OBJECTS_PER_INTENSITY × intensity.
constexpr float OBJECTS_BASE = 14.0f;
constexpr float OBJECTS_PER_INTENSITY = 26.0f;

// Splash droplets: scattered up to DROPLET_SCATTER either way, thrown sideways at
// DROPLET_SPEED + up to DROPLET_SPEED_SPREAD and up at DROPLET_LIFT + up to
// DROPLET_LIFT_SPREAD (times the lift asked for), sized and living MIN + up to SPREAD.
constexpr float DROPLET_SCATTER = 4.0f;
constexpr float DROPLET_SCATTER_SPAN = 2.0f * DROPLET_SCATTER;
constexpr float DROPLET_SPEED = 20.0f;
constexpr float DROPLET_SPEED_SPREAD = 100.0f;
constexpr float DROPLET_LIFT = 120.0f;
constexpr float DROPLET_LIFT_SPREAD = 180.0f;
constexpr float DROPLET_SIZE = 1.8f;
constexpr float DROPLET_SIZE_SPREAD = 2.4f;
constexpr float DROPLET_LIFE = 0.6f;
constexpr float DROPLET_LIFE_SPREAD = 0.7f;

}  // namespace

double TideClock::seconds() const { return static_cast<double>(steps_) / STEPS_PER_SECOND; }

double TideClock::tide_cycle(float phase) const {
  const double cycle = static_cast<double>(steps_ % STEPS_PER_TIDE) / static_cast<double>(STEPS_PER_TIDE) + phase;
  return cycle - std::floor(cycle);
}

double TideClock::swell_angle_fast() const { return std::fmod(SWELL_FAST_RATE * seconds(), TWO_PI); }
double TideClock::swell_angle_slow() const { return std::fmod(seconds(), TWO_PI); }
double TideClock::swell_noise_coord() const { return std::fmod(SWELL_NOISE_RATE * seconds(), SWELL_NOISE_PERIOD); }

std::size_t TideState::column_of(float x) const {
  const float c = std::round(x / spacing);
  const float last = static_cast<float>(columns() - 1);
  return static_cast<std::size_t>(std::clamp(c, 0.0f, last));
}

float TideState::random_unit() { return next_f32(rng); }

std::size_t TideState::object_limit() const {
  return static_cast<std::size_t>(std::floor(OBJECTS_PER_INTENSITY * intensity + OBJECTS_BASE));
}

std::size_t TideState::unwashed_objects() const {
  return static_cast<std::size_t>(std::count_if(objects.begin(), objects.end(),
                                                [](const BeachObject& o) { return !o.washed; }));
}

float TideState::tide_sine() const {
  return static_cast<float>(std::sin(TWO_PI * clock.tide_cycle(tide_phase)));
}

void TideState::follow_clock() {
  level = ((0.5f * tide_sine() + 0.5f) * TIDE_RANGE + LOW_WATER) * scale;
  swell_fast = static_cast<float>(clock.swell_angle_fast());
  swell_slow = static_cast<float>(clock.swell_angle_slow());
  const double noise_t = clock.swell_noise_coord();
  const double fade_start = SWELL_NOISE_PERIOD - SWELL_NOISE_FADE;
  swell_noise = static_cast<float>(noise_t);
  swell_wrapped = static_cast<float>(noise_t - SWELL_NOISE_PERIOD);
  swell_blend = noise_t > fade_start ? static_cast<float>((noise_t - fade_start) / SWELL_NOISE_FADE) : 0.0f;
}

float TideState::water_at(std::size_t i) const {
  if (is_dry(i)) return 0.0f;
  const float x = column_x(i);
  const float logical_x = x / scale;
  const float along = SWELL_NOISE_STRETCH * logical_x;
  float noise = noise1(swell_noise + along, SWELL_NOISE_SEED, SWELL_NOISE_OCTAVES);
  if (swell_blend > 0.0f) {
    // Blend into the values the wrapped coordinate starts from.
    noise += (noise1(swell_wrapped + along, SWELL_NOISE_SEED, SWELL_NOISE_OCTAVES) - noise) * swell_blend;
  }
  const float swell = SWELL_FAST_AMPLITUDE * std::sin(swell_fast + SWELL_FAST_WAVES * logical_x + SWELL_FAST_PHASE) +
                      SWELL_SLOW_AMPLITUDE * std::sin(SWELL_SLOW_WAVES * logical_x - swell_slow) +
                      SWELL_NOISE_AMPLITUDE * (noise - 0.5f);
  float crest = 0.0f;
  if (surge_active) {
    const float b = (x - surge_x) * surge_dir;
    const float w = (b > 0.0f ? CREST_FRONT : CREST_BACK) * scale;
    crest = CREST_HEIGHT * scale * std::exp(-(b * b) / (w * w));
  }
  return std::max(MIN_WATER * scale, swell_strength() * scale * swell + level + wave[i] + crest);
}

float TideState::water_at_x(float x) const { return columns() == 0 ? 0.0f : water_at(column_of(x)); }

float TideState::sand_at(float x) const {
  if (columns() == 0) return 0.0f;
  const std::size_t c = column_of(x);
  return is_dry(c) ? 0.0f : sand[c];
}

std::optional<float> TideState::random_wet_x() {
  const auto wet = static_cast<std::uint64_t>(std::count(dry.begin(), dry.end(), std::uint8_t{0}));
  if (wet == 0) return std::nullopt;
  std::uint64_t pick = next_index(rng, wet);
  for (std::size_t i = 0; i < columns(); ++i) {
    if (is_dry(i)) continue;
    if (pick == 0) return column_x(i);
    --pick;
  }
  return std::nullopt;  // unreachable: pick < wet
}

void TideState::splash(float x, float y, float dir, int count, float lift) {
  for (int added = 0; added < count && droplets.size() < MAX_TIDE_DROPLETS; ++added) {
    TideDroplet d;
    const float life = DROPLET_LIFE + DROPLET_LIFE_SPREAD * random_unit();
    d.pos.x = x + (DROPLET_SCATTER_SPAN * random_unit() - DROPLET_SCATTER) * scale;
    d.vel.x = (DROPLET_SPEED_SPREAD * random_unit() + DROPLET_SPEED) * dir * scale;
    d.vel.y = -(DROPLET_LIFT_SPREAD * random_unit() + DROPLET_LIFT) * lift * scale;
    d.size = (DROPLET_SIZE_SPREAD * random_unit() + DROPLET_SIZE) * scale;
    d.pos.y = y;
    d.life = life;
    d.max_life = life;
    droplets.push_back(d);
  }
}

}  // namespace nivora
