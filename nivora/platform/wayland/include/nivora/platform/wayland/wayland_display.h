// The program's connection to the Wayland compositor. GTK opens and reads it (the
// layer surfaces are GTK windows with the layer-shell role, and the menu is GTK too);
// the program binds its own globals on it for the surfaces it draws into, and notes
// here what its listeners saw, for the event loop to act on.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "nivora/base/result.h"

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_subcompositor;
struct zxdg_output_manager_v1;

namespace nivora::platform::wayland {

class WaylandDisplay {
public:
  // GTK on the compositor WAYLAND_DISPLAY names; fails when GTK cannot open it or the
  // compositor lacks what the layers need (layer-shell, subsurfaces).
  static Result<std::unique_ptr<WaylandDisplay>> open();
  ~WaylandDisplay();
  WaylandDisplay(const WaylandDisplay&) = delete;
  WaylandDisplay& operator=(const WaylandDisplay&) = delete;

  wl_display* handle() const { return display_; }
  int fd() const;
  wl_compositor* compositor() const { return compositor_; }
  wl_subcompositor* subcompositor() const { return subcompositor_; }
  // None when the compositor does not offer xdg-output (outputs then go unnamed).
  zxdg_output_manager_v1* output_manager() const { return output_manager_; }

  // The outputs or their usable areas changed: the layers must follow. The loop wakes
  // for it (take_news) and hands it on (take_desktop_change).
  void note_desktop_change() {
    desktop_changed_ = true;
    news_ = true;
  }
  bool take_news();
  bool take_desktop_change();
  // The compositor hung up; seen before GTK reads from the connection.
  void note_hangup() { hung_up_ = true; }
  // The connection is gone or broken (hang-up or a protocol error): nothing more can be
  // read or drawn, and GTK ends the process if it reads it again.
  bool lost() const;

  // The registry's listener: binds the globals above as they are announced.
  static void on_global_for_listener(void* data, wl_registry* registry, std::uint32_t name,
                                     const char* interface, std::uint32_t version);

private:
  explicit WaylandDisplay(wl_display* display) : display_(display) {}

  wl_display* display_;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_subcompositor* subcompositor_ = nullptr;
  zxdg_output_manager_v1* output_manager_ = nullptr;
  bool news_ = false;
  bool desktop_changed_ = false;
  bool hung_up_ = false;
};

}  // namespace nivora::platform::wayland
