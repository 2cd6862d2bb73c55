// The tray icon with its menu and the global hotkey, behind one seam. The
// default does nothing, so the program runs (effects, layers, updates) without
// them; the tray module provides the real one.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "nivora/app/event_loop.h"

namespace nivora::app {

class AppState;

class Shell {
public:
  virtual ~Shell() = default;  // removes the tray icon, then unregisters the hotkey

  // Builds the tray icon and its menu (with the special-action text of the active
  // kind); every activated item posts MenuCommand through `proxy`. An error text
  // when the tray cannot be created; the program then runs without it.
  virtual std::optional<std::string> create_tray(const AppState& /*state*/,
                                                 std::optional<bool> /*start_at_login*/,
                                                 std::shared_ptr<EventProxy> /*proxy*/) {
    return std::nullopt;
  }
  // Registers the global hotkey; a key press posts OpenMenu through `proxy`.
  // Failures are logged here and leave the program without a hotkey.
  virtual void register_hotkey(std::shared_ptr<EventProxy> /*proxy*/) {}
  // Brings texts, check marks and the update item in line with the state.
  virtual void refresh_menu(const AppState& /*state*/) {}
  // Opens the menu at the mouse cursor.
  virtual void open_menu(const AppState& /*state*/) {}
  // Opens an address in the default browser without waiting; an error text when the
  // browser cannot be started.
  virtual std::optional<std::string> open_web_page(const std::string& /*address*/) {
    return std::string("sem navegador");
  }
  // A message box with no owner, on top and in front; returns when it is closed.
  virtual void show_error(const std::string& /*title*/, const std::string& /*text*/) {}
};

}  // namespace nivora::app
