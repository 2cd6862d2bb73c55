// Hashed value noise with up to three fractal octaves, in 32-bit arithmetic so
// every platform computes the same values.
#pragma once

#include <cstdint>

namespace nivora {

// Hash of an integer lattice point for an octave seed; in [0, 1].
float lattice_hash(std::int32_t i, std::int32_t j, std::uint32_t octave_seed);

// floor(v) as a saturating 32-bit integer (NaN gives 0).
std::int32_t lattice_coord(float v);

// Value noise in [0, 1] with `octaves` (1 to 3) octaves of frequency 1, 2.03, 2.03².
float noise2(float x, float y, std::uint32_t seed, int octaves);
// noise2 along the line y = 0.37.
float noise1(float x, std::uint32_t seed, int octaves);

}  // namespace nivora
