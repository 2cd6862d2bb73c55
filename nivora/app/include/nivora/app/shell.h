// The tray icon with its menu and the global hotkey, behind one seam. The
// default does nothing, so the program runs (effects, layers, updates) without
// them; the tray module provides the real one.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "nivora/app/event_loop.h"
#include "nivora/base/result.h"
#include "nivora/clock/season.h"
#include "nivora/core/effect.h"
#include "nivora/i18n/translator.h"
#include "nivora/prefs/preferences.h"

// Results without a value are spelled Result<Done> in this seam: the Linux host
// includes it beside Xlib, whose Status macro would rename nivora::Status.
namespace nivora::app {

// What the menu shows, as the application state has it when the menu is built or refreshed.
struct MenuState {
  Preferences prefs;
  SeasonClock season;
  EffectKind active = EffectKind::frost;
  bool supports_start_at_login = false;
  std::optional<bool> start_at_login;  // nothing when it could not be read
  std::optional<std::string> update_version;
  bool prefs_unsaved = false;  // changes made now will be lost at exit
};

class Shell {
public:
  virtual ~Shell() = default;  // removes the tray icon, then unregisters the hotkey

  // Builds the tray icon and its menu in the translator's language; every activated
  // item posts MenuCommand through `proxy`. When the tray cannot be created the
  // program runs without it.
  virtual Result<Done> create_tray(const Translator& /*translator*/, const MenuState& /*menu*/,
                             std::shared_ptr<EventProxy> /*proxy*/) {
    return Done{};
  }
  // Registers the global hotkey; a key press posts OpenMenu through `proxy`.
  // Failures are logged here and leave the program without a hotkey.
  virtual void register_hotkey(std::shared_ptr<EventProxy> /*proxy*/) {}
  // Brings texts, check marks and the update item in line with the state.
  virtual void refresh_menu(const MenuState& /*menu*/) {}
  // Opens the menu at the mouse cursor.
  virtual void open_menu() {}
  // Opens an address in the default browser without waiting.
  virtual Result<Done> open_web_page(const std::string& /*address*/) {
    return fail("sem navegador", ErrorCode::unsupported);
  }
  // A message box with no owner, on top and in front; returns when it is closed.
  virtual void show_error(const std::string& /*title*/, const std::string& /*text*/) {}
};

}  // namespace nivora::app
