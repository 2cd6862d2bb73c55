// SplitMix64: the generator every effect uses. The state is one plain 64-bit
// word so effects can keep several generators as ordinary fields.
#pragma once

#include <cstdint>

namespace nivora {

inline constexpr std::uint64_t SPLITMIX_GAMMA = 0x9E3779B97F4A7C15ull;

inline std::uint64_t next_u64(std::uint64_t& state) {
  state += SPLITMIX_GAMMA;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Uniform in [0, 1) with 24-bit resolution; never 1.0.
inline float next_f32(std::uint64_t& state) {
  return static_cast<float>(next_u64(state) >> 40) * (1.0f / 16777216.0f);
}

// An index in [0, n); n must not be 0.
inline std::uint64_t next_index(std::uint64_t& state, std::uint64_t n) { return next_u64(state) % n; }

}  // namespace nivora
