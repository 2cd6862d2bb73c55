#include "contact_sheet.h"

#include <algorithm>

namespace nivora::preview {

constexpr std::uint8_t SHEET_BACKGROUND = 24;

Picture shrink(const Picture& picture, std::uint32_t factor) {
  factor = std::max(factor, 1u);
  Picture out;
  out.width = picture.width / factor;
  out.height = picture.height / factor;
  out.rgb.resize(std::size_t{out.width} * out.height * 3);
  const std::uint32_t block = factor * factor;
  for (std::uint32_t y = 0; y < out.height; ++y) {
    for (std::uint32_t x = 0; x < out.width; ++x) {
      for (std::size_t c = 0; c < 3; ++c) {
        std::uint32_t sum = 0;
        for (std::uint32_t dy = 0; dy < factor; ++dy)
          for (std::uint32_t dx = 0; dx < factor; ++dx)
            sum += picture.rgb[((std::size_t{y} * factor + dy) * picture.width + std::size_t{x} * factor + dx) * 3 + c];
        out.rgb[(std::size_t{y} * out.width + x) * 3 + c] = static_cast<std::uint8_t>((sum + block / 2) / block);
      }
    }
  }
  return out;
}

ContactSheet::ContactSheet(std::uint32_t columns, std::uint32_t rows, std::uint32_t tile_width,
                           std::uint32_t tile_height, std::uint32_t gap)
    : tile_width_(tile_width), tile_height_(tile_height), gap_(gap) {
  sheet_.width = columns * (tile_width + gap) + gap;
  sheet_.height = rows * (tile_height + gap) + gap;
  sheet_.rgb.assign(std::size_t{sheet_.width} * sheet_.height * 3, SHEET_BACKGROUND);
}

void ContactSheet::place(std::uint32_t column, std::uint32_t row, const Picture& picture) {
  const std::uint32_t x0 = gap_ + column * (tile_width_ + gap_);
  const std::uint32_t y0 = gap_ + row * (tile_height_ + gap_);
  const std::uint32_t w = std::min(picture.width, tile_width_);
  const std::uint32_t h = std::min(picture.height, tile_height_);
  for (std::uint32_t y = 0; y < h && y0 + y < sheet_.height; ++y) {
    for (std::uint32_t x = 0; x < w && x0 + x < sheet_.width; ++x) {
      const std::size_t from = (std::size_t{y} * picture.width + x) * 3;
      const std::size_t to = ((std::size_t{y0} + y) * sheet_.width + x0 + x) * 3;
      std::copy_n(picture.rgb.begin() + static_cast<std::ptrdiff_t>(from), 3,
                  sheet_.rgb.begin() + static_cast<std::ptrdiff_t>(to));
    }
  }
}

}  // namespace nivora::preview
