// The Platform of Wayland compositors with layer-shell: one layer surface per output
// (outputs added or removed, layers following), the frames drawn into a subsurface of
// each, the desktop from the compositor's own interface where there is one, and the
// session's lock from logind.
#pragma once

#include <memory>
#include <vector>

#include "nivora/app/platform.h"
#include "nivora/platform/wayland/desktop_windows.h"
#include "nivora/platform/wayland/wayland_display.h"

typedef struct _GdkDisplay GdkDisplay;
typedef struct _GdkMonitor GdkMonitor;

namespace nivora::platform::x11 {
class SessionLock;
}

namespace nivora::platform::wayland {

class OutputLayer;

class WaylandPlatform final : public app::Platform {
public:
  // `windows` may be null: the scenes then have no windows, no pointer.
  WaylandPlatform(WaylandDisplay& display, std::unique_ptr<DesktopWindows> windows);
  ~WaylandPlatform() override;

  // The outputs with the area their layer surface was given, once the compositor has
  // configured every one of them (it is waited for, a bounded while).
  std::vector<app::MonitorInfo> monitors() override;
  // A surface that the frames go into; it shows once prepared on an output.
  Result<std::unique_ptr<app::LayerWindow>> create_window(const app::WindowAttributes& attributes) override;
  // Puts the window on the layer surface of `monitor`'s output.
  Status prepare_layer_window(app::LayerWindow& window, const app::MonitorInfo& monitor) override;
  // The overlay layer is above every window already.
  void restack_layers() override {}
  std::vector<app::DesktopWindow> desktop_windows() override;
  std::optional<app::PointF64> cursor_position() override;
  app::PowerState power_state() override;
  bool start_at_login_enabled() override { return false; }
  Status set_start_at_login(bool) override;
  bool supports_start_at_login() const override { return false; }
  double default_corner_radius() const override;

private:
  // One layer surface per output GTK knows, in GTK's order; the removed ones go.
  void follow_outputs();
  // Runs the connection until every layer surface has its size and its output's name.
  void wait_for_configures();
  static void on_monitors_changed(GdkDisplay* display, GdkMonitor* monitor, void* self);

  WaylandDisplay& display_;
  std::unique_ptr<DesktopWindows> windows_;
  std::vector<std::unique_ptr<OutputLayer>> outputs_;
  std::unique_ptr<x11::SessionLock> lock_;
};

}  // namespace nivora::platform::wayland
