#include "nivora/platform/layer_attributes.h"

#include <cmath>
#include <limits>

namespace nivora::platform {

namespace {

template <typename Int>
Int round_saturated(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  constexpr double low = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double high = static_cast<double>(std::numeric_limits<Int>::max());
  if (rounded <= low) return std::numeric_limits<Int>::min();
  if (rounded >= high) return std::numeric_limits<Int>::max();
  return static_cast<Int>(rounded);
}

}  // namespace

std::uint32_t round_to_u32(double value) { return round_saturated<std::uint32_t>(value); }
std::int32_t round_to_i32(double value) { return round_saturated<std::int32_t>(value); }

app::WindowAttributes layer_window_attributes(const app::MonitorInfo& monitor) {
  app::WindowAttributes attributes;
  attributes.title = LAYER_WINDOW_TITLE;
  attributes.x = round_to_i32(monitor.rect.x);
  attributes.y = round_to_i32(monitor.rect.y);
  attributes.width = round_to_u32(monitor.rect.w);
  attributes.height = round_to_u32(monitor.rect.h);
  attributes.decorations = false;
  attributes.resizable = false;
  attributes.transparent = true;
  attributes.always_on_top = true;
  attributes.activate = false;
  attributes.visible = true;
  return attributes;
}

}  // namespace nivora::platform
