// The visible top-level windows of other programs, front to back.
#pragma once

#include <cstdint>
#include <vector>

#include "nivora/app/platform.h"

namespace nivora::platform::win32 {

// Windows smaller than this in either direction are ignored.
inline constexpr double MIN_DESKTOP_WINDOW_SIZE = 40.0;

// Every top-level window except the invisible, minimised, cloaked and tiny ones,
// those of the process `own_process_id`, tool windows (unless marked as app
// windows), taskbars and the desktop background. The rectangle is the visible
// frame without resize borders and shadows where the desktop window manager can
// tell it, otherwise the window rectangle.
std::vector<app::DesktopWindow> enumerate_desktop_windows(std::uint32_t own_process_id);

}  // namespace nivora::platform::win32
