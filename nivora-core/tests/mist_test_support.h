// Drivers shared by the mist tests; the desktops come from the frost test support.
#pragma once

#include <cstdint>
#include <memory>

#include "frost_test_support.h"
#include "nivora/core/effects/mist_effect.h"

namespace nivora::mist_test {

using frost_test::desktop;
using frost_test::place_cursor;
using frost_test::run_steps;
using frost_test::seconds;
using frost_test::show_dock;
using frost_test::show_windows;

// A mist effect configured and reset like make_effect does it.
std::unique_ptr<MistEffect> make_mist(const Scene& scene, std::uint64_t seed = 42, float intensity = 0.65f);

// Density and target of the cell containing (x, y).
float density_at(const MistEffect& mist, float x, float y);
float target_at(const MistEffect& mist, float x, float y);

// Steps until `done` holds or `max_steps` ran; returns whether it held.
template <typename Done>
bool step_until(Effect& effect, Scene& scene, int max_steps, Done done) {
  for (int i = 0; i < max_steps; ++i) {
    if (done()) return true;
    run_steps(effect, scene, 1);
  }
  return done();
}

}  // namespace nivora::mist_test
