// The tray icon's picture: a white dandelion seed head on a violet badge.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace nivora::tray {

inline constexpr int ICON_SIZE = 32;

// Straight RGBA bytes, row 0 at the top.
using IconImage = std::array<std::uint8_t, static_cast<std::size_t>(ICON_SIZE * ICON_SIZE * 4)>;

IconImage make_icon_image();

}  // namespace nivora::tray
