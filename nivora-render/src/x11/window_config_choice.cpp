/*
 * Scans the configs once, in order, and skips any without 8 alpha bits in a 32-bit buffer. It
 * returns the first index made for the window's visual, otherwise the first qualifying index of
 * any visual, otherwise none.
 */
#include "x11/window_config_choice.h"

namespace nivora::render::x11 {
namespace {

constexpr int ALPHA_BITS = 8;
constexpr int ARGB_BITS = 32;

bool keeps_alpha(const ConfigTraits& config) {
  return config.alpha_bits == ALPHA_BITS && config.buffer_bits == ARGB_BITS;
}

}  // namespace

std::optional<std::size_t> choose_window_config(std::span<const ConfigTraits> configs,
                                                std::uint64_t window_visual) {
  std::optional<std::size_t> other_visual;
  for (std::size_t i = 0; i < configs.size(); ++i) {
    if (!keeps_alpha(configs[i])) continue;
    if (configs[i].native_visual == window_visual) return i;
    // Only the first fallback is kept, so later ones never replace it.
    if (!other_visual) other_visual = i;
  }
  return other_visual;
}

}  // namespace nivora::render::x11
