// Pictures laid side by side on one sheet, each shrunk to a thumbnail.
#pragma once

#include <cstdint>

#include "desktop.h"

namespace nivora::preview {

// The picture shrunk by a whole factor, each pixel the mean of a factor × factor block.
Picture shrink(const Picture& picture, std::uint32_t factor);

// A grid of equal tiles on a dark background, `gap` pixels apart.
class ContactSheet {
public:
  ContactSheet(std::uint32_t columns, std::uint32_t rows, std::uint32_t tile_width, std::uint32_t tile_height,
               std::uint32_t gap);
  // Puts a picture into a tile; what does not fit the tile is cut off.
  void place(std::uint32_t column, std::uint32_t row, const Picture& picture);
  const Picture& picture() const { return sheet_; }

private:
  std::uint32_t tile_width_;
  std::uint32_t tile_height_;
  std::uint32_t gap_;
  Picture sheet_;
};

}  // namespace nivora::preview
