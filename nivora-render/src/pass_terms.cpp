#include "nivora/render/pass_terms.h"

#include <algorithm>
#include <cmath>

#include "nivora/core/frame.h"
#include "nivora/core/shader_contract.h"

namespace nivora::render {
namespace {

// Texels for `pixels` at one texel per `spacing` pixels, rounded up.
std::uint32_t texels_for(std::uint32_t pixels, double spacing) {
  return std::max(static_cast<std::uint32_t>(std::ceil(pixels / spacing)), 1u);
}

}  // namespace

float usable_smooth_scale(float smooth_scale) {
  if (!std::isfinite(smooth_scale)) return 1.0f;
  return std::clamp(smooth_scale, MIN_SMOOTH_SCALE, 1.0f);
}

std::optional<TermsPlan> terms_plan(std::uint8_t pass, std::uint32_t width, std::uint32_t height,
                                    float smooth_scale) {
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  // The shaders divide in single precision; at 1 both give whole numbers.
  const double coarser = 1.0 / static_cast<double>(usable_smooth_scale(smooth_scale));
  const auto field = [&](double full_spacing, std::uint32_t field_height) {
    const double spacing = full_spacing * coarser;
    return TermsPlan{texels_for(width, spacing), texels_for(field_height, spacing), true};
  };
  switch (pass) {
    case PASS_FROST: return TermsPlan{width, height, false};
    case PASS_AURORA: {
      // In single precision, as the shaders compare.
      const auto curtains_height =
          static_cast<std::uint32_t>(std::ceil(pass_reach::AURORA_CURTAIN_SHARE * static_cast<float>(height)));
      return field(std::max(1.0, height / double{AURORA_FIELD_ROWS}), curtains_height);
    }
    case PASS_TIDE: return field(field_spacing::TIDE, height);
    case PASS_MIST: return field(field_spacing::MIST, height);
    default: return std::nullopt;
  }
}

}  // namespace nivora::render
