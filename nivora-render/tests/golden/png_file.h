// Eight-bit RGBA PNG files for the golden images. The bytes are stored as the
// renderer leaves them (premultiplied alpha), so a file round-trips exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nivora/base/result.h"

namespace nivora::render {

struct RgbaPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bytes;  // rows from the top
};

Result<RgbaPicture> read_rgba_png(const std::string& path);
Status write_rgba_png(const std::string& path, const RgbaPicture& picture);

}  // namespace nivora::render
