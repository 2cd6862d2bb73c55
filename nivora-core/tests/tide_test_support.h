// Beaches and drivers shared by the tide tests; desktops come from the frost test support.
#pragma once

#include <cstdint>
#include <memory>

#include "frost_test_support.h"
#include "nivora/core/effects/tide_effect.h"

namespace nivora::tide_test {

using frost_test::desktop;
using frost_test::place_cursor;
using frost_test::run_steps;
using frost_test::seconds;
using frost_test::show_dock;
using frost_test::show_windows;

// A tide effect configured and reset like make_effect does it.
std::unique_ptr<TideEffect> make_tide(const Scene& scene, std::uint64_t seed = 42, float intensity = 0.65f);

// Moves a state's clock to the given point of the tide cycle (0..1, where the tide sine peaks at 0.25 − phase).
void advance_clock_to_cycle(TideState& tide, double cycle);

// Largest |wave| over all columns.
float max_wave(const TideState& tide);
// Instances of one shape in a frame.
int count_shape(const FrameOutput& out, std::uint32_t shape_id);
const Instance* find_shape(const FrameOutput& out, std::uint32_t shape_id);

}  // namespace nivora::tide_test
