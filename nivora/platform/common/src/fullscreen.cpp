#include "nivora/platform/fullscreen.h"

#include <cmath>

namespace nivora::platform {

bool covers_monitor(const app::RectF64& monitor, std::span<const app::DesktopWindow> windows) {
  for (const app::DesktopWindow& window : windows) {
    if (std::abs(window.x - monitor.x) <= FULLSCREEN_TOLERANCE &&
        std::abs(window.y - monitor.y) <= FULLSCREEN_TOLERANCE &&
        std::abs(window.w - monitor.w) <= FULLSCREEN_TOLERANCE &&
        std::abs(window.h - monitor.h) <= FULLSCREEN_TOLERANCE)
      return true;
  }
  return false;
}

}  // namespace nivora::platform
