// The scan of other programs' windows: the EWMH stacking list turned into window
// outlines, front to back, with every question about every window sent at once and
// the answers read with checked replies (a window that closed in between is skipped).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "nivora/app/platform.h"
#include "nivora/platform/x11/connection.h"

namespace nivora::platform::x11 {

// The front-most windows of a longer stacking list are scanned; the rest are covered
// by them in any desktop a person uses.
inline constexpr std::size_t MAX_SCANNED_WINDOWS = 1024;

// Front to back; `stacking` runs bottom to top, as _NET_CLIENT_LIST_STACKING does.
std::vector<app::DesktopWindow> scan_windows(const Connection& x, std::span<const std::uint32_t> stacking,
                        std::optional<std::uint32_t> current_desktop);

}  // namespace nivora::platform::x11
