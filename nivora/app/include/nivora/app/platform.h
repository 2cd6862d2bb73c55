// The operating-system services the application core uses. One implementation per
// window system (Windows, X11) and a fake for the tests; the core never calls the
// operating system itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nivora/base/result.h"
#include "nivora/render/gpu.h"

namespace nivora::app {

struct RectF64 {
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
  double h = 0.0;
};

struct PointF64 {
  double x = 0.0;
  double y = 0.0;
};

// One monitor, in desktop physical pixels.
struct MonitorInfo {
  bool taskbar_present = false;
  RectF64 taskbar;    // meaningful when taskbar_present
  std::string name;   // identifies the monitor between enumerations ("0x1a2b" on Windows)
  RectF64 rect;
  double pixel_factor = 1.0;  // physical pixels per unit of the rectangles
  double scale = 1.0;         // effective DPI / 96
  bool primary = false;       // the system's main monitor; kept first when layers are limited
};

// A visible top-level window of another program, front to back in the list.
struct DesktopWindow {
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
  double h = 0.0;
  std::uint64_t handle = 0;
  // The window manager says the window is full-screen (X11), whatever its rectangle.
  bool fullscreen_state = false;
};

struct PowerState {
  bool on_battery = false;
  bool low_power_mode = false;
  bool session_locked = false;
  bool display_asleep = false;
  bool layers_unseen = false;  // nothing can show the layers (no compositor on X11)
};

// What the layer window should be; the platform's window code creates it.
struct WindowAttributes {
  std::string title;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool decorations = false;
  bool resizable = false;
  bool transparent = true;
  bool always_on_top = true;
  bool activate = false;
  bool visible = true;
};

// A window owned by the platform; destroyed with this object.
class LayerWindow {
public:
  virtual ~LayerWindow() = default;
  virtual std::uint64_t id() const = 0;
  // What the renderer needs to create a surface for this window.
  virtual render::gpu::SurfaceSource surface_source() const = 0;
};

// Operations in their fixed slot order.
class Platform {
public:
  virtual ~Platform() = default;
  virtual std::vector<MonitorInfo> monitors() = 0;
  // Creates a window from attributes (the window layer's job, kept behind this seam).
  virtual Result<std::unique_ptr<LayerWindow>> create_window(const WindowAttributes& attributes) = 0;
  // Click-through, never activated, no taskbar button.
  virtual Status prepare_layer_window(LayerWindow& window, const MonitorInfo& monitor) = 0;
  // Puts the layer windows back above windows that other programs raised since the
  // last call. Separate from the desktop scan, which only reads.
  virtual void restack_layers() = 0;
  virtual std::vector<DesktopWindow> desktop_windows() = 0;
  virtual std::optional<PointF64> cursor_position() = 0;
  virtual PowerState power_state() = 0;
  virtual bool start_at_login_enabled() = 0;
  virtual Status set_start_at_login(bool enabled) = 0;
  virtual bool supports_start_at_login() const = 0;
  virtual double default_corner_radius() const = 0;
};

}  // namespace nivora::app
