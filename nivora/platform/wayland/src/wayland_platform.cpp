#include "nivora/platform/wayland/wayland_platform.h"

#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>
#include <wayland-client.h>

#include <algorithm>
#include <cmath>

#include "nivora/log.h"
#include "output_layer.h"
#include "session_lock.h"

namespace nivora::platform::wayland {
namespace {

constexpr const char* LOG_TARGET = "nivora_app::platform";
// wlroots compositors draw windows with square corners.
constexpr double DEFAULT_CORNER_RADIUS = 0.0;
// How long monitors() runs the connection for the layer surfaces' first configures:
// a compositor answers within a round trip or two; one that never does leaves those
// outputs without a layer rather than the program hanging.
constexpr int MAX_CONFIGURE_ROUNDS = 50;

// The surface the frames go into: a desynchronised subsurface of an output's layer
// surface, covering it, with no input region of its own (clicks pass through it too).
// Its parent may go first (an output removed): it is then merely unmapped until the
// layers are rebuilt.
class WaylandLayerWindow final : public app::LayerWindow {
public:
  WaylandLayerWindow(wl_display* display, wl_surface* surface) : display_(display), surface_(surface) {}
  ~WaylandLayerWindow() override {
    if (subsurface_ != nullptr) wl_subsurface_destroy(subsurface_);
    wl_surface_destroy(surface_);
    wl_display_flush(display_);
  }
  WaylandLayerWindow(const WaylandLayerWindow&) = delete;
  WaylandLayerWindow& operator=(const WaylandLayerWindow&) = delete;

  std::uint64_t id() const override { return wl_proxy_get_id(reinterpret_cast<wl_proxy*>(surface_)); }
  render::gpu::SurfaceSource surface_source() const override {
    render::gpu::SurfaceSource source;
    source.kind = render::gpu::SurfaceSource::Kind::wayland;
    source.wayland_display = display_;
    source.wayland_surface = surface_;
    return source;
  }

  Status attach(wl_subcompositor* subcompositor, OutputLayer& parent, int scale) {
    if (subsurface_ != nullptr) return fail("a superfície já está numa camada", ErrorCode::busy);
    if (parent.surface() == nullptr) return fail("a camada do monitor não tem superfície", ErrorCode::not_found);
    subsurface_ = wl_subcompositor_get_subsurface(subcompositor, surface_, parent.surface());
    if (subsurface_ == nullptr) return fail("wl_subcompositor_get_subsurface falhou");
    wl_subsurface_set_position(subsurface_, 0, 0);
    // Its frames show as they are swapped, without waiting for GTK to commit the parent.
    wl_subsurface_set_desync(subsurface_);
    wl_surface_set_buffer_scale(surface_, scale);
    parent.commit_new_subsurface();
    return Done{};
  }

private:
  wl_display* display_;
  wl_surface* surface_;
  wl_subsurface* subsurface_ = nullptr;
};

// The output's own name, or its place in GTK's list where the compositor names none.
std::string monitor_name(const OutputLayer& layer, std::size_t index) {
  return layer.name().empty() ? "output" + std::to_string(index) : layer.name();
}

}  // namespace

WaylandPlatform::WaylandPlatform(WaylandDisplay& display, std::unique_ptr<DesktopWindows> windows)
    : display_(display), windows_(std::move(windows)), lock_(std::make_unique<x11::SessionLock>()) {
  GdkDisplay* gdk = gdk_display_get_default();
  g_signal_connect(gdk, "monitor-added", G_CALLBACK(&WaylandPlatform::on_monitors_changed), this);
  g_signal_connect(gdk, "monitor-removed", G_CALLBACK(&WaylandPlatform::on_monitors_changed), this);
}

WaylandPlatform::~WaylandPlatform() {
  g_signal_handlers_disconnect_by_data(gdk_display_get_default(), this);
}

void WaylandPlatform::on_monitors_changed(GdkDisplay*, GdkMonitor*, void* self) {
  static_cast<WaylandPlatform*>(self)->display_.note_desktop_change();
}

void WaylandPlatform::follow_outputs() {
  GdkDisplay* gdk = gdk_display_get_default();
  std::vector<std::unique_ptr<OutputLayer>> kept;
  const int count = gdk_display_get_n_monitors(gdk);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(gdk, i);
    auto existing = std::find_if(outputs_.begin(), outputs_.end(),
                                 [&](const auto& layer) { return layer && layer->monitor() == monitor; });
    if (existing != outputs_.end()) {
      kept.push_back(std::move(*existing));
    } else {
      kept.push_back(std::make_unique<OutputLayer>(display_, monitor));
    }
  }
  // The layers of outputs that are gone are destroyed here, with their GTK windows.
  outputs_ = std::move(kept);
}

void WaylandPlatform::wait_for_configures() {
  auto ready = [&] {
    return std::all_of(outputs_.begin(), outputs_.end(), [&](const auto& layer) {
      return layer->closed() ||
             (layer->configured() && (display_.output_manager() == nullptr || !layer->name().empty()));
    });
  };
  for (int round = 0; round < MAX_CONFIGURE_ROUNDS && !ready() && !display_.lost(); ++round) {
    if (wl_display_roundtrip(display_.handle()) < 0) break;
    // GTK sizes and shows the windows from its own events, in the main context.
    while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
    }
  }
}

std::vector<app::MonitorInfo> WaylandPlatform::monitors() {
  follow_outputs();
  wait_for_configures();
  std::vector<app::MonitorInfo> result;
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    const OutputLayer& layer = *outputs_[i];
    if (layer.closed()) continue;
    if (!layer.configured()) {
      log::warn_unless_repeated("wayland-unconfigured-layer", LOG_TARGET,
                                "o compositor não deu tamanho à camada do monitor {}", monitor_name(layer, i));
      continue;
    }
    const GdkRectangle geometry = layer.area();
    const app::RectF64 output{static_cast<double>(geometry.x), static_cast<double>(geometry.y),
                              static_cast<double>(geometry.width), static_cast<double>(geometry.height)};
    // Without word from the compositor the layer is taken to start at the output's corner.
    const std::optional<app::PointF64> origin = windows_ ? windows_->usable_origin(output) : std::nullopt;
    app::MonitorInfo m;
    m.name = monitor_name(layer, i);
    m.rect = {origin ? origin->x : output.x, origin ? origin->y : output.y, static_cast<double>(layer.width()),
              static_cast<double>(layer.height())};
    // The rectangles are in the compositor's logical pixels; the buffers in the output's.
    m.pixel_factor = gdk_monitor_get_scale_factor(layer.monitor());
    m.scale = m.pixel_factor;
    result.push_back(std::move(m));
  }
  return result;
}

Result<std::unique_ptr<app::LayerWindow>> WaylandPlatform::create_window(const app::WindowAttributes&) {
  wl_surface* surface = wl_compositor_create_surface(display_.compositor());
  if (surface == nullptr) return fail("wl_compositor_create_surface falhou");
  // A new surface takes every click over it until told otherwise.
  wl_region* nothing = wl_compositor_create_region(display_.compositor());
  wl_surface_set_input_region(surface, nothing);
  wl_region_destroy(nothing);
  return std::unique_ptr<app::LayerWindow>(std::make_unique<WaylandLayerWindow>(display_.handle(), surface));
}

Status WaylandPlatform::prepare_layer_window(app::LayerWindow& window, const app::MonitorInfo& monitor) {
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    OutputLayer& layer = *outputs_[i];
    if (monitor_name(layer, i) != monitor.name) continue;
    return static_cast<WaylandLayerWindow&>(window).attach(display_.subcompositor(), layer,
                                                           static_cast<int>(std::lround(monitor.pixel_factor)));
  }
  return fail("o monitor " + monitor.name + " já não existe", ErrorCode::not_found);
}

std::vector<app::DesktopWindow> WaylandPlatform::desktop_windows() {
  return windows_ ? windows_->windows() : std::vector<app::DesktopWindow>{};
}

std::optional<app::PointF64> WaylandPlatform::cursor_position() {
  return windows_ ? windows_->cursor() : std::nullopt;
}

app::PowerState WaylandPlatform::power_state() {
  app::PowerState state;
  state.session_locked = lock_->locked();
  return state;
}

Status WaylandPlatform::set_start_at_login(bool) {
  return fail("o arranque com a sessão ainda não existe em Wayland", ErrorCode::unsupported);
}

double WaylandPlatform::default_corner_radius() const { return DEFAULT_CORNER_RADIUS; }

}  // namespace nivora::platform::wayland
