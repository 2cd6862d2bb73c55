// Small drivers shared by the dandelions tests; the desktops come from the frost fixtures.
#pragma once

#include <cstdint>
#include <memory>

#include "frost_test_support.h"
#include "nivora/core/effects/dandelions_effect.h"

namespace nivora::meadow_test {

using frost_test::desktop;
using frost_test::place_cursor;
using frost_test::run_steps;
using frost_test::seconds;
using frost_test::show_dock;
using frost_test::show_windows;

// A dandelions effect configured and reset the way make_effect does it.
inline std::unique_ptr<DandelionsEffect> make_dandelions(const Scene& scene, std::uint64_t seed = 42,
                                                         float intensity = 0.65f) {
  auto effect = std::make_unique<DandelionsEffect>(derive_dandelion_seeds(seed));
  effect->set_intensity(intensity);
  effect->reset(scene);
  return effect;
}

inline std::size_t seeds_on(const DandelionsEffect& effect, std::uint64_t surface) {
  std::size_t n = 0;
  for (const Seed& seed : effect.seeds().seeds) n += seed.landed != 0 && seed.surface == surface ? 1 : 0;
  return n;
}

}  // namespace nivora::meadow_test
