#include "nivora/platform/taskbar.h"

namespace nivora::platform {

namespace {

app::RectF64 rect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  return {static_cast<double>(x), static_cast<double>(y), static_cast<double>(w), static_cast<double>(h)};
}

}  // namespace

std::optional<app::RectF64> taskbar_from_work_area(const PixelRect& monitor, const PixelRect& work) {
  if (work.right <= work.left || work.bottom <= work.top) return std::nullopt;
  const std::int64_t width = monitor.right - monitor.left;
  const std::int64_t height = monitor.bottom - monitor.top;
  if (monitor.bottom - work.bottom > TASKBAR_MIN_GAP)
    return rect(monitor.left, work.bottom, width, monitor.bottom - work.bottom);
  if (work.left - monitor.left > TASKBAR_MIN_GAP)
    return rect(monitor.left, monitor.top, work.left - monitor.left, height);
  if (monitor.right - work.right > TASKBAR_MIN_GAP)
    return rect(work.right, monitor.top, monitor.right - work.right, height);
  if (work.top - monitor.top > TASKBAR_MIN_GAP)
    return rect(monitor.left, monitor.top, width, work.top - monitor.top);
  return std::nullopt;
}

}  // namespace nivora::platform
