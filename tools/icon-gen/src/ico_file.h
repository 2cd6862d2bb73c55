// Windows icon files (.ico) holding 32-bit images.
#pragma once

#include <cstdint>
#include <vector>

#include "nivora/base/result.h"

namespace nivora::icon {

struct IconImage {
  int size = 0;                    // width and height, 1 .. 256
  std::vector<std::uint8_t> rgba;  // straight RGBA, row 0 at the top
};

// The bytes of an .ico file with one 32-bit bitmap entry per image: BGRA rows
// bottom-up, then the 1-bit mask that marks fully transparent pixels. Fails on an image
// whose size is out of range or whose pixels do not match its size.
Result<std::vector<std::uint8_t>> encode_ico(const std::vector<IconImage>& images);

}  // namespace nivora::icon
