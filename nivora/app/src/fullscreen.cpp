#include "nivora/app/fullscreen.h"

#include <algorithm>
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

bool has_fullscreen_window(const RectF64& m, std::span<const DesktopWindow> windows) {
  if (covers_monitor(m, windows)) return true;
  return std::any_of(windows.begin(), windows.end(), [&](const DesktopWindow& w) {
    const double cx = w.x + w.w / 2.0;
    const double cy = w.y + w.h / 2.0;
    return w.fullscreen_state && cx >= m.x && cx < m.x + m.w && cy >= m.y && cy < m.y + m.h;
  });
}

}  // namespace nivora::app
