/*
 * Opens the Wayland connection through GTK and binds the few globals the program uses itself. open
 * limits GDK to its Wayland backend and requires layer-shell support. It then adds its own
 * registry listener on GTK's wl_display and does one roundtrip, so the globals are bound before it
 * returns; a missing compositor or subcompositor fails the open. The destructor releases those
 * bindings but never disconnects the display. The accessors report the descriptor and loss, and
 * take_news and take_desktop_change read and clear flags set elsewhere.
 */
#include "nivora/platform/wayland/wayland_display.h"

#include <gdk/gdkwayland.h>
#include <gtk-layer-shell/gtk-layer-shell.h>
#include <gtk/gtk.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "xdg-output-unstable-v1-client-protocol.h"

namespace nivora::platform::wayland {
namespace {

// The versions the program's code was written against.
constexpr std::uint32_t COMPOSITOR_VERSION = 4;  // wl_surface.set_buffer_scale and damage_buffer
constexpr std::uint32_t SUBCOMPOSITOR_VERSION = 1;
constexpr std::uint32_t OUTPUT_MANAGER_VERSION = 2;  // xdg_output.name

constexpr wl_registry_listener REGISTRY_LISTENER = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
      WaylandDisplay::on_global_for_listener(data, registry, name, interface, version);
    },
    [](void*, wl_registry*, std::uint32_t) {}};

}  // namespace

Result<std::unique_ptr<WaylandDisplay>> WaylandDisplay::open() {
  // The program's number formats and file names stay in the C locale.
  gtk_disable_setlocale();
  // With only the Wayland backend allowed, gtk_init_check fails instead of opening another
  // backend.
  gdk_set_allowed_backends("wayland");
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    return fail("GTK: não foi possível abrir o compositor Wayland", ErrorCode::unsupported);
  }
  GdkDisplay* gdk = gdk_display_get_default();
  if (gdk == nullptr || !GDK_IS_WAYLAND_DISPLAY(gdk)) {
    return fail("GTK não abriu o compositor em Wayland", ErrorCode::unsupported);
  }
  if (gtk_layer_is_supported() == FALSE) {
    return fail("o compositor Wayland não oferece zwlr_layer_shell_v1", ErrorCode::unsupported);
  }
  std::unique_ptr<WaylandDisplay> display(new WaylandDisplay(gdk_wayland_display_get_wl_display(gdk)));
  display->registry_ = wl_display_get_registry(display->display_);
  wl_registry_add_listener(display->registry_, &REGISTRY_LISTENER, display.get());
  // The roundtrip delivers the existing globals to on_global_for_listener, so once it returns the
  // bound pointers are set or stay null.
  if (wl_display_roundtrip(display->display_) < 0) {
    return fail(std::string("Wayland: ") + std::strerror(wl_display_get_error(display->display_)));
  }
  // The output manager is optional: without it, OutputLayer uses GDK's monitor geometry.
  if (display->compositor_ == nullptr || display->subcompositor_ == nullptr) {
    return fail("o compositor Wayland não oferece wl_compositor 4 e wl_subcompositor", ErrorCode::unsupported);
  }
  return display;
}

WaylandDisplay::~WaylandDisplay() {
  if (output_manager_ != nullptr) zxdg_output_manager_v1_destroy(output_manager_);
  if (subcompositor_ != nullptr) wl_subcompositor_destroy(subcompositor_);
  if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
}

void WaylandDisplay::on_global_for_listener(void* data, wl_registry* registry, std::uint32_t name,
                                            const char* interface, std::uint32_t version) {
  auto* self = static_cast<WaylandDisplay*>(data);
  const std::string_view offered(interface);
  // Only the first suitable global of each kind is bound. For example, a wl_compositor offered
  // only at version 3 is ignored, and open then fails.
  if (offered == wl_compositor_interface.name && version >= COMPOSITOR_VERSION && self->compositor_ == nullptr) {
    self->compositor_ = static_cast<wl_compositor*>(
        wl_registry_bind(registry, name, &wl_compositor_interface, COMPOSITOR_VERSION));
  } else if (offered == wl_subcompositor_interface.name && self->subcompositor_ == nullptr) {
    self->subcompositor_ = static_cast<wl_subcompositor*>(
        wl_registry_bind(registry, name, &wl_subcompositor_interface, SUBCOMPOSITOR_VERSION));
  } else if (offered == zxdg_output_manager_v1_interface.name && version >= OUTPUT_MANAGER_VERSION &&
             self->output_manager_ == nullptr) {
    self->output_manager_ = static_cast<zxdg_output_manager_v1*>(
        wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, OUTPUT_MANAGER_VERSION));
  }
}

int WaylandDisplay::fd() const { return wl_display_get_fd(display_); }

// Read-and-clear: a second call with nothing new in between returns false.
bool WaylandDisplay::take_news() { return std::exchange(news_, false); }

bool WaylandDisplay::take_desktop_change() { return std::exchange(desktop_changed_, false); }

// Either counts: the hang-up flag, or any error libwayland has recorded on the display.
bool WaylandDisplay::lost() const { return hung_up_ || wl_display_get_error(display_) != 0; }

}  // namespace nivora::platform::wayland
