#include "nivora/core/effects/meadow_time.h"

#include <algorithm>
#include <cmath>

#include "nivora/core/noise.h"

namespace nivora {
namespace {

constexpr double TWO_PI = 6.283185307179586;

// The breeze varies over this many logical pixels and drifts at this rate (per second).
constexpr float BREEZE_WIDTH = 200.0f;
constexpr double BREEZE_RATE = 0.3;
constexpr std::uint32_t BREEZE_SEED = 41;
constexpr int BREEZE_OCTAVES = 2;

}  // namespace

void MeadowClock::advance(float dt) {
  if (!(dt > 0.0f)) return;  // time never runs backwards, and NaN is no time
  nanoseconds_ += static_cast<std::uint64_t>(std::llround(static_cast<double>(dt) * 1e9));
}

void MeadowClock::set_steps(std::uint64_t steps, float dt) {
  nanoseconds_ = 0;
  if (dt > 0.0f) nanoseconds_ = steps * static_cast<std::uint64_t>(std::llround(static_cast<double>(dt) * 1e9));
}

float periodic_angle(double rate, double seconds) {
  double a = std::fmod(rate * seconds, TWO_PI);
  if (a < 0.0) a += TWO_PI;
  return static_cast<float>(a);
}

float drifting_noise1(float offset, double drift, std::uint32_t seed, int octaves) {
  const double t = std::fmod(std::max(drift, 0.0), NOISE_LOOP);
  const float value = noise1(offset + static_cast<float>(t), seed, octaves);
  const double fade_start = NOISE_LOOP - NOISE_LOOP_FADE;
  if (t <= fade_start) return value;
  // Blend towards the values the next loop starts with, so the wrap is seamless.
  const double u = (t - fade_start) / NOISE_LOOP_FADE;
  const auto w = static_cast<float>(u * u * (3.0 - 2.0 * u));
  const float next = noise1(offset + static_cast<float>(t - NOISE_LOOP), seed, octaves);
  return value + (next - value) * w;
}

float meadow_breeze(float x, float scale, double seconds) {
  return drifting_noise1(x / (BREEZE_WIDTH * scale), BREEZE_RATE * seconds, BREEZE_SEED, BREEZE_OCTAVES);
}

}  // namespace nivora
