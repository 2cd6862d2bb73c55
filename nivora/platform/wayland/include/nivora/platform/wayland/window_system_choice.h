// Which window system the Linux program runs on, chosen from a table in the manner of
// GLFW and SDL: each row says what it needs, the first row whose needs are met wins,
// and the rows passed over say why, in one line of the log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nivora::platform::wayland {

enum class WindowSystem : std::uint8_t { wayland, x11, none };

// What the session offers, gathered before anything is opened.
struct SessionOffer {
  // WAYLAND_DISPLAY (or WAYLAND_SOCKET) is set.
  bool wayland_named = false;
  // The globals the Wayland compositor announced; none when no connection could be made.
  std::optional<std::vector<std::string>> wayland_globals;
  std::string wayland_failure;  // why not, when there are no globals
  bool x11_named = false;       // DISPLAY is set
  // NIVORA_WINDOW_SYSTEM: "wayland" or "x11" keeps only that row; anything else is ignored.
  std::string forced;
};

struct WindowSystemChoice {
  WindowSystem system = WindowSystem::none;
  // Why each row before the chosen one was passed over, "; " between them; empty
  // when the first row was chosen.
  std::string passed_over;
};

inline constexpr const char* WINDOW_SYSTEM_ENVIRONMENT = "NIVORA_WINDOW_SYSTEM";
// The layer needs this global: one surface per output above every window.
inline constexpr const char* LAYER_SHELL_GLOBAL = "zwlr_layer_shell_v1";

WindowSystemChoice choose_window_system(const SessionOffer& offer);

// "Wayland", "X11" or "nenhum", for the log.
const char* window_system_name(WindowSystem system);

}  // namespace nivora::platform::wayland
