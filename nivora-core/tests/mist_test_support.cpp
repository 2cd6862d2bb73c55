#include "mist_test_support.h"

namespace nivora::mist_test {

std::unique_ptr<MistEffect> make_mist(const Scene& scene, std::uint64_t seed, float intensity) {
  auto mist = std::make_unique<MistEffect>(derive_mist_seeds(seed));
  mist->set_intensity(intensity);
  mist->set_snow_settings({});
  mist->reset(scene);
  return mist;
}

namespace {
float cell_value(const ValueGrid& grid, float x, float y) {
  return grid.at(static_cast<std::uint32_t>(x / grid.cell()), static_cast<std::uint32_t>(y / grid.cell()));
}
}  // namespace

float density_at(const MistEffect& mist, float x, float y) { return cell_value(mist.fog().density(), x, y); }
float target_at(const MistEffect& mist, float x, float y) { return cell_value(mist.fog().targets(), x, y); }

}  // namespace nivora::mist_test
