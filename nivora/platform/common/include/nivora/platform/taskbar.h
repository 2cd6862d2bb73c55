// Where the taskbar is, told by the gap between a monitor and its work area.
#pragma once

#include <cstdint>
#include <optional>

#include "nivora/app/platform.h"

namespace nivora::platform {

// A rectangle in whole desktop pixels, right and bottom exclusive.
struct PixelRect {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t right = 0;
  std::int64_t bottom = 0;
};

// Gaps of this many pixels or fewer are not a taskbar (a thin border, a rounding).
inline constexpr std::int64_t TASKBAR_MIN_GAP = 8;

// The side with a gap wider than TASKBAR_MIN_GAP, tried bottom, left, right, top;
// the taskbar spans the monitor along that side. None when no side has such a gap
// or the work area is empty (no usable data).
std::optional<app::RectF64> taskbar_from_work_area(const PixelRect& monitor, const PixelRect& work);

}  // namespace nivora::platform
