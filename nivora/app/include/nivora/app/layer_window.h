// The layer window every platform creates: borderless, transparent, topmost,
// not activated, exactly over its monitor.
#pragma once

#include "nivora/app/platform.h"

namespace nivora::app {

inline constexpr const char* LAYER_WINDOW_TITLE = "Nivora App";

// Position rounded and saturated to the 32-bit signed range (NaN gives 0), size
// rounded and clamped to 0 .. 4 294 967 295.
WindowAttributes layer_window_attributes_for(const MonitorInfo& monitor);

}  // namespace nivora::app
