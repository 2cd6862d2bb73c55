// The Linux program's entry point: the same tray program natively on a Wayland
// compositor with layer-shell, otherwise on X11 (directly or through XWayland).
#include <memory>
#include <string>
#include <vector>

#include "nivora/platform/wayland/session_offer.h"
#include "nivora/platform/wayland/window_system_choice.h"
#include "wayland_host.h"
#include "x11_host.h"

namespace {

namespace wayland = nivora::platform::wayland;

std::string window_system_line(const wayland::WindowSystemChoice& choice) {
  std::string line = std::string("sistema de janelas: ") + wayland::window_system_name(choice.system);
  if (!choice.passed_over.empty()) line += " (" + choice.passed_over + ")";
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const wayland::WindowSystemChoice choice = wayland::choose_window_system(wayland::session_offer_from_environment());
  std::unique_ptr<nivora::main::LinuxProcessHost> host;
  // With neither, X11's host says why it cannot open a display.
  if (choice.system == wayland::WindowSystem::wayland) {
    host = std::make_unique<nivora::main::WaylandProcessHost>(window_system_line(choice));
  } else {
    host = std::make_unique<nivora::main::X11ProcessHost>(window_system_line(choice));
  }
  return nivora::app::run_program(*host, args);
}
