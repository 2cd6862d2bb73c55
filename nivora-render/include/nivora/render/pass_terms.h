// What a full-screen pass's terms program draws ahead of the pass: the size of
// the terms texture and whether it changes from frame to frame.
//
// Frost's noise does not change with time: one texel per pixel, drawn once per
// layer size and scale. The smooth fields change every frame and are drawn at
// one texel per field_spacing pixels each way: the tide's light pattern, the
// mist's whole fog, and the aurora's curtains over the top AURORA_CURTAIN_SHARE
// of the layer. A smooth scale below 1 draws the smooth fields' texels that much
// further apart (the program asks for it on a machine where frames cost more
// than their budget); frost's noise is sharp and keeps one texel a pixel.
#pragma once

#include <cstdint>
#include <optional>

namespace nivora::render {

struct TermsPlan {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  bool every_frame = false;
};

// Smooth scales are kept within MIN_SMOOTH_SCALE .. 1; one that is not a number is 1.
inline constexpr float MIN_SMOOTH_SCALE = 0.25f;
float usable_smooth_scale(float smooth_scale);

// The plan for a pass number on a frame of width × height pixels (each at least 1)
// at a smooth scale; nothing for a number that names no full-screen pass.
std::optional<TermsPlan> terms_plan(std::uint8_t pass, std::uint32_t width, std::uint32_t height,
                                    float smooth_scale = 1.0f);

// What a terms texture holds, so that terms that do not change are drawn once.
struct TermsContents {
  std::uint8_t pass = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float scale = 0.0f;
  float smooth_scale = 0.0f;
  bool operator==(const TermsContents&) const = default;
};

}  // namespace nivora::render
