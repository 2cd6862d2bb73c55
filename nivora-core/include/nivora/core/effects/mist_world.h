// State every part of the mist effect shares: the generator, the intensity and
// the layer's size and scale.
#pragma once

#include <cstdint>

#include "nivora/core/rng.h"

namespace nivora {

struct MistWorld {
  std::uint64_t rng = 0;
  float intensity = 0.65f;
  float scale = 1.0f;
  float width = 0.0f;
  float height = 0.0f;
  float corner_radius = 0.0f;  // the scene's, refreshed every step

  // A fresh uniform draw in [0, 1).
  float next() { return next_f32(rng); }
};

}  // namespace nivora
