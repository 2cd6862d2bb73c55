// The desktop scan: the other programs' windows, per layer, in layer pixels.
#include "nivora/app/app_state.h"
#include "nivora/app/fullscreen.h"
#include "nivora/core/geom.h"

namespace nivora::app {
namespace {

bool overlaps(const DesktopWindow& w, const RectF64& m) {
  return m.x + m.w > w.x && m.x < w.x + w.w && w.y < m.y + m.h && m.y < w.y + w.h;
}

}  // namespace

void AppState::scan_desktop() {
  platform_.restack_layers();
  desktop_ = platform_.desktop_windows();
  for (Layer& layer : layers_) {
    const MonitorInfo& m = layer.monitor;
    layer.fullscreen = has_fullscreen_window(m.rect, desktop_);
    layer_windows_.clear();
    for (const DesktopWindow& w : desktop_) {
      if (!overlaps(w, m.rect)) continue;
      // Not clipped: a window reaching past the monitor keeps its full rectangle.
      const Rect r = to_layer_pixels(m, {w.x, w.y, w.w, w.h});
      layer_windows_.push_back({r.x, r.y, r.w, r.h, w.handle});
    }
    // Also when the taskbar is the layer's floor: it then lies just below the scene.
    update_scene(layer.scene, layer_windows_, m.taskbar_present, m.taskbar_present ? dock_rect(m) : Rect{});
  }
}

}  // namespace nivora::app
