#include "nivora/app/layer_window.h"

#include <cmath>
#include <limits>

#include "nivora/app/layer.h"

namespace nivora::app {
namespace {

std::int32_t saturated_position(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  constexpr double low = std::numeric_limits<std::int32_t>::min();
  constexpr double high = std::numeric_limits<std::int32_t>::max();
  if (r <= low) return std::numeric_limits<std::int32_t>::min();
  if (r >= high) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

}  // namespace

WindowAttributes layer_window_attributes_for(const MonitorInfo& monitor) {
  WindowAttributes a;
  a.title = LAYER_WINDOW_TITLE;
  a.x = saturated_position(monitor.rect.x);
  a.y = saturated_position(monitor.rect.y);
  a.width = whole_pixels(monitor.rect.w);
  a.height = whole_pixels(monitor.rect.h);
  a.decorations = false;
  a.resizable = false;
  a.transparent = true;
  a.always_on_top = true;
  a.activate = false;
  a.visible = true;
  return a;
}

}  // namespace nivora::app
