#include "nivora/app/fullscreen.h"

#include <cmath>

namespace nivora::app {

bool covers_monitor(const RectF64& m, std::span<const DesktopWindow> windows) {
  for (const DesktopWindow& w : windows) {
    if (std::fabs(w.x - m.x) <= FULLSCREEN_TOLERANCE && std::fabs(w.y - m.y) <= FULLSCREEN_TOLERANCE &&
        std::fabs(w.w - m.w) <= FULLSCREEN_TOLERANCE && std::fabs(w.h - m.h) <= FULLSCREEN_TOLERANCE)
      return true;
  }
  return false;
}

}  // namespace nivora::app
