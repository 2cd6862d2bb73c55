#include "nivora/platform/wayland/window_system_choice.h"

#include <gtest/gtest.h>

#include <string>

namespace nivora::platform::wayland {
namespace {

const std::vector<std::string> WITH_LAYER_SHELL = {"wl_compositor", "wl_subcompositor", "zwlr_layer_shell_v1"};
// GNOME's Mutter: no layer-shell.
const std::vector<std::string> WITHOUT_LAYER_SHELL = {"wl_compositor", "wl_subcompositor", "xdg_wm_base"};

struct Case {
  const char* what;
  SessionOffer offer;
  WindowSystem chosen;
  std::string passed_over;
};

SessionOffer offer(bool wayland_named, std::optional<std::vector<std::string>> globals, bool x11_named,
                   std::string forced = {}) {
  SessionOffer o;
  o.wayland_named = wayland_named;
  o.wayland_globals = std::move(globals);
  if (!o.wayland_globals && wayland_named) o.wayland_failure = "Connection refused";
  o.x11_named = x11_named;
  o.forced = std::move(forced);
  return o;
}

TEST(WindowSystemChoice, FollowsTheTableInOrderAndSaysWhyRowsWerePassedOver) {
  const Case cases[] = {
      {"a layer-shell compositor beside XWayland", offer(true, WITH_LAYER_SHELL, true), WindowSystem::wayland, ""},
      {"a layer-shell compositor alone", offer(true, WITH_LAYER_SHELL, false), WindowSystem::wayland, ""},
      {"GNOME: Wayland without layer-shell, XWayland there", offer(true, WITHOUT_LAYER_SHELL, true),
       WindowSystem::x11, "o compositor Wayland não oferece zwlr_layer_shell_v1"},
      {"a named compositor that cannot be reached", offer(true, std::nullopt, true), WindowSystem::x11,
       "sem ligação ao compositor Wayland (Connection refused)"},
      {"an X11 session", offer(false, std::nullopt, true), WindowSystem::x11, "WAYLAND_DISPLAY não definido"},
      {"no display at all", offer(false, std::nullopt, false), WindowSystem::none,
       "WAYLAND_DISPLAY não definido; DISPLAY não definido"},
      {"Wayland without layer-shell and no XWayland", offer(true, WITHOUT_LAYER_SHELL, false), WindowSystem::none,
       "o compositor Wayland não oferece zwlr_layer_shell_v1; DISPLAY não definido"},
      {"X11 asked for on a layer-shell compositor", offer(true, WITH_LAYER_SHELL, true, "x11"), WindowSystem::x11,
       ""},
      {"Wayland asked for where it cannot run", offer(true, WITHOUT_LAYER_SHELL, true, "wayland"),
       WindowSystem::none, "o compositor Wayland não oferece zwlr_layer_shell_v1"},
      {"an unknown name asked for is ignored", offer(true, WITH_LAYER_SHELL, true, "mir"), WindowSystem::wayland, ""},
  };
  for (const Case& c : cases) {
    const WindowSystemChoice choice = choose_window_system(c.offer);
    EXPECT_EQ(choice.system, c.chosen) << c.what;
    EXPECT_EQ(choice.passed_over, c.passed_over) << c.what;
  }
}

}  // namespace
}  // namespace nivora::platform::wayland
