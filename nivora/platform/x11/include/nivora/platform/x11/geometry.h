// Pure geometry of the X11 desktop: dock struts to taskbar rectangles.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "nivora/app/platform.h"

namespace nivora::platform::x11 {

// The areas a dock reserves, in root coordinates, from its _NET_WM_STRUT_PARTIAL (12
// values) or _NET_WM_STRUT (4 values, whole edges), limited to the screen. Other
// lengths reserve nothing.
std::vector<app::RectF64> strut_areas(std::span<const std::uint32_t> strut, double root_width,
                                      double root_height);

// The taskbar of a monitor: the first reserved area along its bottom, left, right or top
// edge (in that order) that is more than 8 pixels deep, clipped to the monitor.
std::optional<app::RectF64> taskbar_for(const app::RectF64& monitor, std::span<const app::RectF64> areas);

}  // namespace nivora::platform::x11
