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
    const double pf = m.pixel_factor;
    for (const DesktopWindow& w : desktop_) {
      if (!overlaps(w, m.rect)) continue;
      // Not clipped: a window reaching past the monitor keeps its full rectangle.
      layer_windows_.push_back({static_cast<float>((w.x - m.rect.x) * pf), static_cast<float>((w.y - m.rect.y) * pf),
                                static_cast<float>(w.w * pf), static_cast<float>(w.h * pf), w.handle});
    }
    // Also when the taskbar is the layer's floor: it then lies just below the scene.
    update_scene(layer.scene, layer_windows_, m.taskbar_present, m.taskbar_present ? dock_rect(m) : Rect{});
  }
}

}  // namespace nivora::app
