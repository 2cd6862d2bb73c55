// The full-screen test every platform shares: a window that covers a monitor
// within two pixels on each of x, y, w and h hides it, and so does a window the
// window manager reports full-screen on that monitor.
#pragma once

#include <span>

#include "nivora/app/platform.h"

namespace nivora::app {

inline constexpr double FULLSCREEN_TOLERANCE = 2.0;

bool covers_monitor(const RectF64& monitor, std::span<const DesktopWindow> windows);

// covers_monitor, or a window in the full-screen state whose centre lies on the
// monitor (left and top inclusive).
bool has_fullscreen_window(const RectF64& monitor, std::span<const DesktopWindow> windows);

}  // namespace nivora::app
