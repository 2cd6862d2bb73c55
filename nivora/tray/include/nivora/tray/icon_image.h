// The program's icon: a white dandelion seed head on a violet badge. The picture is made
// of shapes, drawn anew at each size so that a large icon is as sharp as a small one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nivora::tray {

// The sizes draw_icon accepts.
inline constexpr int MIN_ICON_SIZE = 1;
inline constexpr int MAX_ICON_SIZE = 1024;

struct IconPicture {
  int size = 0;                    // width and height in pixels
  std::vector<std::uint8_t> rgba;  // straight RGBA, row 0 at the top
};

// The icon at `size` × `size` pixels with anti-aliased edges one pixel wide; the size is
// clamped to MIN_ICON_SIZE .. MAX_ICON_SIZE.
IconPicture draw_icon(int size);

}  // namespace nivora::tray
