#include "nivora/platform/wayland/window_system_choice.h"

#include <algorithm>
#include <array>

namespace nivora::platform::wayland {
namespace {

// Why a row cannot run in this session; none when it can.
using Needs = std::optional<std::string> (*)(const SessionOffer&);

struct Row {
  WindowSystem system;
  const char* forced_name;
  Needs needs;
};

std::optional<std::string> wayland_needs(const SessionOffer& offer) {
  if (!offer.wayland_named) return "WAYLAND_DISPLAY não definido";
  if (!offer.wayland_globals) return "sem ligação ao compositor Wayland (" + offer.wayland_failure + ")";
  const auto& globals = *offer.wayland_globals;
  if (std::find(globals.begin(), globals.end(), LAYER_SHELL_GLOBAL) == globals.end()) {
    return std::string("o compositor Wayland não oferece ") + LAYER_SHELL_GLOBAL;
  }
  return std::nullopt;
}

std::optional<std::string> x11_needs(const SessionOffer& offer) {
  if (!offer.x11_named) return "DISPLAY não definido";
  return std::nullopt;
}

// In order of preference: a native layer where the compositor offers one, else X11
// (directly or through XWayland).
constexpr std::array<Row, 2> ROWS = {{
    {WindowSystem::wayland, "wayland", &wayland_needs},
    {WindowSystem::x11, "x11", &x11_needs},
}};

}  // namespace

WindowSystemChoice choose_window_system(const SessionOffer& offer) {
  const bool forcing = std::any_of(ROWS.begin(), ROWS.end(), [&](const Row& row) { return offer.forced == row.forced_name; });
  WindowSystemChoice choice;
  for (const Row& row : ROWS) {
    if (forcing && offer.forced != row.forced_name) continue;
    const std::optional<std::string> missing = row.needs(offer);
    if (!missing) {
      choice.system = row.system;
      return choice;
    }
    if (!choice.passed_over.empty()) choice.passed_over += "; ";
    choice.passed_over += *missing;
  }
  return choice;
}

const char* window_system_name(WindowSystem system) {
  switch (system) {
    case WindowSystem::wayland:
      return "Wayland";
    case WindowSystem::x11:
      return "X11";
    case WindowSystem::none:
      break;
  }
  return "nenhum";
}

}  // namespace nivora::platform::wayland
