// Whether another program's window hides a whole monitor.
#pragma once

#include <span>

#include "nivora/app/platform.h"

namespace nivora::platform {

// How far, in pixels, each of x, y, w and h may be off and still cover the monitor.
inline constexpr double FULLSCREEN_TOLERANCE = 2.0;

// True when some window matches the monitor rectangle within the tolerance on all
// four values. A maximised window leaves the taskbar out and does not match.
bool covers_monitor(const app::RectF64& monitor, std::span<const app::DesktopWindow> windows);

}  // namespace nivora::platform
