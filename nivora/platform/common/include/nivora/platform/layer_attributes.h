// The layer window every window system creates for a monitor.
#pragma once

#include "nivora/app/platform.h"

namespace nivora::platform {

inline constexpr const char* LAYER_WINDOW_TITLE = "Nivora App";

// Undecorated, fixed, transparent, always on top, not activated, visible, placed
// exactly over the monitor: position rounded and saturated to 32 bits (NaN → 0),
// size rounded and clamped to 0 .. 2^32 − 1.
app::WindowAttributes layer_window_attributes(const app::MonitorInfo& monitor);

// round(value) clamped to the unsigned 32-bit range (NaN → 0); also the layer's
// surface and scene sizes.
std::uint32_t round_to_u32(double value);
std::int32_t round_to_i32(double value);

}  // namespace nivora::platform
