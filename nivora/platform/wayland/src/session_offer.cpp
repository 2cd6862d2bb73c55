/*
 * Gathers what the session offers before the program opens its own connection. It records which
 * display variables are set and the forced choice. When WAYLAND_DISPLAY is set, it opens a
 * short-lived connection of its own and records the name of every announced global, or why none
 * could be read.
 */
#include "nivora/platform/wayland/session_offer.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace nivora::platform::wayland {
namespace {

bool named(const char* variable) {
  const char* value = std::getenv(variable);
  // A variable set to the empty string counts as unset.
  return value != nullptr && *value != '\0';
}

void on_global(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  // Each announced interface name is appended, duplicates included; the version is ignored.
  static_cast<std::vector<std::string>*>(data)->emplace_back(interface);
}

void on_global_remove(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener REGISTRY_LISTENER = {&on_global, &on_global_remove};

}  // namespace

SessionOffer session_offer_from_environment() {
  SessionOffer offer;
  offer.wayland_named = named("WAYLAND_DISPLAY") || named("WAYLAND_SOCKET");
  offer.x11_named = named("DISPLAY");
  if (const char* forced = std::getenv(WINDOW_SYSTEM_ENVIRONMENT)) offer.forced = forced;
  if (!offer.wayland_named) return offer;
  // WAYLAND_SOCKET is a descriptor handed to one connection only: the program's own.
  if (!named("WAYLAND_DISPLAY")) {
    offer.wayland_failure = "WAYLAND_SOCKET serve uma só ligação";
    return offer;
  }
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    offer.wayland_failure = std::strerror(errno);
    return offer;
  }
  std::vector<std::string> globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &REGISTRY_LISTENER, &globals);
  // One roundtrip has the compositor send its initial globals, all delivered to on_global before
  // it returns. On failure, the reason is the display's recorded error number.
  if (wl_display_roundtrip(display) < 0) {
    offer.wayland_failure = std::strerror(wl_display_get_error(display));
  } else {
    offer.wayland_globals = std::move(globals);
  }
  wl_registry_destroy(registry);
  // The probe connection is closed here; the program's real connection is made later.
  wl_display_disconnect(display);
  return offer;
}

}  // namespace nivora::platform::wayland
