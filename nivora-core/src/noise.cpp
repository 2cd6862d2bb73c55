#include "nivora/core/noise.h"

#include <cmath>

namespace nivora {
namespace {

constexpr float kFrequencies[3] = {1.0f, 2.03f, 4.1208997f};
constexpr float kAmplitudes[3] = {0.5f, 0.25f, 0.125f};
constexpr std::uint32_t kOctaveStride = 0xE4A871E7u;

float ease(float t) { return t * t * (3.0f - 2.0f * t); }
float blend(float a, float b, float t) { return (b - a) * t + a; }

float octave(float x, float y, std::uint32_t k) {
  const float fx = std::floor(x);
  const float fy = std::floor(y);
  const std::int32_t i = lattice_coord(x);
  const std::int32_t j = lattice_coord(y);
  // Wrapping lattice neighbours, as the 32-bit hash expects.
  const auto i1 = static_cast<std::int32_t>(static_cast<std::uint32_t>(i) + 1u);
  const auto j1 = static_cast<std::int32_t>(static_cast<std::uint32_t>(j) + 1u);
  const float ux = ease(x - fx);
  const float uy = ease(y - fy);
  const float top = blend(lattice_hash(i, j, k), lattice_hash(i1, j, k), ux);
  const float bottom = blend(lattice_hash(i, j1, k), lattice_hash(i1, j1, k), ux);
  return blend(top, bottom, uy);
}

}  // namespace

std::int32_t lattice_coord(float v) {
  if (std::isnan(v)) return 0;
  const float f = std::floor(v);
  if (f >= 2147483648.0f) return 2147483647;
  if (f < -2147483648.0f) return -2147483647 - 1;
  return static_cast<std::int32_t>(f);
}

float lattice_hash(std::int32_t i, std::int32_t j, std::uint32_t octave_seed) {
  std::uint32_t v = (static_cast<std::uint32_t>(i) * 0x165667B1u) ^
                    (static_cast<std::uint32_t>(j) * 0x27D4EB2Fu) ^ octave_seed;
  v ^= v >> 13;
  v *= 0x4BF19F61u;
  return static_cast<float>((v & 0xFFFFFFu) ^ (v >> 16)) / 16777215.0f;
}

float noise2(float x, float y, std::uint32_t seed, int octaves) {
  if (octaves < 1) octaves = 1;
  if (octaves > 3) octaves = 3;
  const std::uint32_t base = seed * 0x85EBCA77u;
  float sum = 0.0f;
  float weight = 0.0f;
  for (int n = 0; n < octaves; ++n) {
    const std::uint32_t k = base + static_cast<std::uint32_t>(n) * kOctaveStride;
    const float f = kFrequencies[n];
    sum += kAmplitudes[n] * octave(x * f, y * f, k);
    weight += kAmplitudes[n];
  }
  return sum / weight;
}

float noise1(float x, std::uint32_t seed, int octaves) { return noise2(x, 0.37f, seed, octaves); }

}  // namespace nivora
