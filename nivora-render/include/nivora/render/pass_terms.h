// What a full-screen pass's terms program draws ahead of the pass: the size of
// the terms texture and whether it changes from frame to frame.
//
// Frost's noise does not change with time: one texel per pixel, drawn once per
// layer size and scale. The aurora's curtains depend on the column and the time
// only: one texel per column and curtain, every frame. The smooth noise fields
// of tide and mist: one texel per TERMS_FIELD_DIVISOR pixels each way, every frame.
#pragma once

#include <cstdint>
#include <optional>

namespace nivora::render {

struct TermsPlan {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  bool every_frame = false;
};

// The plan for a pass number on a frame of width × height pixels (each at least 1);
// nothing for a number that names no full-screen pass.
std::optional<TermsPlan> terms_plan(std::uint8_t pass, std::uint32_t width, std::uint32_t height);

// What a terms texture holds, so that terms that do not change are drawn once.
struct TermsContents {
  std::uint8_t pass = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float scale = 0.0f;
  bool operator==(const TermsContents&) const = default;
};

}  // namespace nivora::render
