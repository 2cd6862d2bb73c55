// The uniform block every shader program reads: 1088 bytes in the std140 /
// WGSL uniform layout, built from one FrameOutput.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "nivora/core/frame.h"

namespace nivora::render {

inline constexpr std::size_t GLOBALS_SIZE = 1088;

struct GlobalsOffsets {
  static constexpr std::size_t size = 0;
  static constexpr std::size_t time = 8;
  static constexpr std::size_t scale = 12;
  static constexpr std::size_t intensity = 16;
  static constexpr std::size_t rect_count = 20;
  static constexpr std::size_t occluder_count = 24;
  static constexpr std::size_t occluder_radius = 28;
  static constexpr std::size_t params = 32;
  static constexpr std::size_t rects = 64;
  static constexpr std::size_t occluders = 576;
};

using GlobalsBlock = std::array<std::byte, GLOBALS_SIZE>;

// Frame size in pixels, time and scale as given; everything else from `frame`,
// except the params slot the renderer keeps for the share of the resolution
// smooth fields are drawn at (`smooth_scale`). At most 32 rects and occluders
// are copied; the remaining slots are zero.
GlobalsBlock build_globals(std::uint32_t width, std::uint32_t height, float scale, float time,
                           const FrameOutput& frame, float smooth_scale = 1.0f);

}  // namespace nivora::render
