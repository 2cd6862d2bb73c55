#include "nivora/app/layer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "nivora/core/geom.h"

namespace nivora::app {

std::uint32_t whole_pixels(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r <= 0.0) return 0;
  constexpr double top = std::numeric_limits<std::uint32_t>::max();
  return r >= top ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(r);
}

Floor floor_of(const MonitorInfo& m) {
  const RectF64& t = m.taskbar;
  const bool reaches_bottom = t.y + t.h >= m.rect.y + m.rect.h - FLOOR_BOTTOM_TOLERANCE;
  const bool spans_width = t.w >= FLOOR_MIN_WIDTH_SHARE * m.rect.w;
  if (m.taskbar_present && reaches_bottom && spans_width) {
    const double height = std::max(std::round((t.y - m.rect.y) * m.pixel_factor), 1.0);
    return {true, whole_pixels(height)};
  }
  return {false, whole_pixels(m.rect.h * m.pixel_factor)};
}

float scene_corner_radius(const Preferences& prefs, double system_radius, double monitor_scale) {
  return static_cast<float>(monitor_scale * corner_radius(prefs, system_radius));
}

Rect to_layer_pixels(const MonitorInfo& m, const RectF64& desktop) {
  const double pf = m.pixel_factor;
  return {static_cast<float>((desktop.x - m.rect.x) * pf), static_cast<float>((desktop.y - m.rect.y) * pf),
          static_cast<float>(desktop.w * pf), static_cast<float>(desktop.h * pf)};
}

Rect dock_rect(const MonitorInfo& m) { return to_layer_pixels(m, m.taskbar); }

Scene initial_scene(const MonitorInfo& monitor, const Floor& floor, float corner_radius) {
  Scene scene;
  scene.width = static_cast<float>(whole_pixels(monitor.rect.w * monitor.pixel_factor));
  scene.height = static_cast<float>(floor.height);
  scene.scale = std::max(static_cast<float>(monitor.scale), MIN_SCENE_SCALE);
  scene.corner_radius = corner_radius;
  compute_edges(scene);
  const bool dock = monitor.taskbar_present && !floor.on_taskbar;
  update_scene(scene, {}, dock, dock ? dock_rect(monitor) : Rect{});
  return scene;
}

bool same_monitors(std::span<const MonitorInfo> fresh, std::span<const MonitorInfo> built) {
  if (fresh.size() != built.size()) return false;
  constexpr double tolerance = 0.5;
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    const MonitorInfo& m = fresh[i];
    const MonitorInfo& was = built[i];
    const RectF64& a = m.rect;
    const RectF64& b = was.rect;
    if (m.name != was.name) return false;
    if (!(std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
          std::fabs(a.w - b.w) <= tolerance && std::fabs(a.h - b.h) <= tolerance))
      return false;
    if (m.scale != was.scale) return false;
    const Floor now_floor = floor_of(m);
    const Floor was_floor = floor_of(was);
    if (now_floor.on_taskbar != was_floor.on_taskbar) return false;
    if (now_floor.on_taskbar && now_floor.height != was_floor.height) return false;
  }
  return true;
}

bool taskbar_differs(const MonitorInfo& a, const MonitorInfo& b) {
  if (a.taskbar_present != b.taskbar_present) return true;
  if (!a.taskbar_present) return false;  // the rectangles mean nothing without a taskbar
  return a.taskbar.x != b.taskbar.x || a.taskbar.y != b.taskbar.y || a.taskbar.w != b.taskbar.w ||
         a.taskbar.h != b.taskbar.h;
}

}  // namespace nivora::app
