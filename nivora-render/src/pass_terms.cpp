#include "nivora/render/pass_terms.h"

#include <algorithm>

#include "nivora/core/frame.h"
#include "nivora/core/shader_contract.h"

namespace nivora::render {
namespace {

std::uint32_t field_texels(std::uint32_t pixels) {
  return std::max((pixels + TERMS_FIELD_DIVISOR - 1) / TERMS_FIELD_DIVISOR, 1u);
}

}  // namespace

std::optional<TermsPlan> terms_plan(std::uint8_t pass, std::uint32_t width, std::uint32_t height) {
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  switch (pass) {
    case PASS_FROST: return TermsPlan{width, height, false};
    case PASS_AURORA: return TermsPlan{width, AURORA_CURTAINS, true};
    case PASS_TIDE:
    case PASS_MIST: return TermsPlan{field_texels(width), field_texels(height), true};
    default: return std::nullopt;
  }
}

}  // namespace nivora::render
