#include "tide_test_support.h"

#include <algorithm>
#include <cmath>

namespace nivora::tide_test {

std::unique_ptr<TideEffect> make_tide(const Scene& scene, std::uint64_t seed, float intensity) {
  auto tide = std::make_unique<TideEffect>(derive_tide_seeds(seed));
  tide->set_intensity(intensity);
  tide->set_snow_settings({});
  tide->reset(scene);
  return tide;
}

void advance_clock_to_cycle(TideState& tide, double cycle) {
  for (int guard = 0; guard < 7200; ++guard) {
    if (std::fabs(tide.clock.tide_cycle(tide.tide_phase) - cycle) < 1.0 / 7200.0) return;
    tide.clock.advance();
  }
}

float max_wave(const TideState& tide) {
  float m = 0.0f;
  for (const float w : tide.wave) m = std::max(m, std::fabs(w));
  return m;
}

int count_shape(const FrameOutput& out, std::uint32_t shape_id) {
  return static_cast<int>(std::count_if(out.instances.begin(), out.instances.end(),
                                        [&](const Instance& i) { return i.shape == shape_id; }));
}

const Instance* find_shape(const FrameOutput& out, std::uint32_t shape_id) {
  for (const Instance& i : out.instances) {
    if (i.shape == shape_id) return &i;
  }
  return nullptr;
}

}  // namespace nivora::tide_test
