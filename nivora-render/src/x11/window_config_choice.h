// Which EGL config draws into a layer window: the layer windows use a 32-bit
// ARGB visual so the compositor blends them, and the config must keep that alpha.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace nivora::render::x11 {

// What matters of one EGL config for the choice.
struct ConfigTraits {
  std::uint64_t native_visual = 0;  // EGL_NATIVE_VISUAL_ID
  int alpha_bits = 0;
  int buffer_bits = 0;
};

// The config made for `window_visual` when one has 8 bits of alpha in 32; else
// the first such config made for another visual: Mesa's X11 platform offers its
// ARGB configs under 24-bit visuals only, yet draws into a window at the window's
// own depth (a driver that disagrees refuses the window surface, and read-back
// takes over). None when no config keeps alpha.
std::optional<std::size_t> choose_window_config(std::span<const ConfigTraits> configs,
                                                std::uint64_t window_visual);

}  // namespace nivora::render::x11
