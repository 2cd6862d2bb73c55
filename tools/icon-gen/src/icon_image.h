// The program's picture at any size: a white dandelion seed head on a round
// violet badge, the same drawing as the tray icon.
#pragma once

#include <cstdint>
#include <vector>

namespace nivora::icon {

// Straight (not premultiplied) RGBA bytes, row 0 at the top, `size` × `size`.
// The drawing is laid out on a 32-pixel grid and scaled to `size`.
std::vector<std::uint8_t> badge_image(int size);

}  // namespace nivora::icon
