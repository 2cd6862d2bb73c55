// The tray menu as plain data: its tree, ids, texts, check states and enabled flags,
// computed from the application's state. Native menus only mirror this model.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nivora/clock/season.h"
#include "nivora/core/effect.h"
#include "nivora/i18n/translator.h"
#include "nivora/prefs/preferences.h"

namespace nivora::tray {

enum class ItemKind : std::uint8_t { normal, check, separator, submenu };

struct MenuItem {
  ItemKind kind = ItemKind::normal;
  std::string id;  // what a MenuCommand carries; empty for separators and submenus
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::vector<MenuItem> children;  // submenus only
  bool radio = false;  // a check item that is one choice of its group (effect, intensity, levels)
};

// What the menu shows, read from the application state at each refresh.
struct MenuInputs {
  Preferences prefs;
  SeasonClock season;
  EffectKind active = EffectKind::frost;
  bool supports_start_at_login = false;
  std::optional<bool> start_at_login;  // nothing when it could not be read
  std::optional<std::string> update_version;
  bool install_folder_writable = true;
  bool prefs_unsaved = false;  // changes made now will be lost at exit
};

inline constexpr std::string_view QUIT_ID = "quit";
inline constexpr std::string_view UPDATE_INSTALL_ID = "update:install";
inline constexpr std::string_view UPDATE_DOWNLOAD_ID = "update:download";

// The "Automatic — season (effect)" label of the automatic entry.
std::string automatic_label(const Translator& tr, SeasonClock season);

// Catalogue key of the special action's text for an effect kind.
std::string_view special_text_key(EffectKind kind);

// The menu. Built once; a refresh changes texts, check states and enabled flags, and
// inserts the update item once, just before `quit`, when a version first becomes known.
class TrayMenu {
public:
  TrayMenu(const Translator& tr, const MenuInputs& inputs);

  void refresh(const MenuInputs& inputs);

  // The top-level items in display order.
  const std::vector<MenuItem>& items() const { return items_; }
  // The item with this id anywhere in the tree (including a not yet inserted update item).
  const MenuItem* find(std::string_view id) const;
  // Which update item was inserted, if any.
  const std::optional<std::string>& inserted_update_id() const { return inserted_update_; }

private:
  MenuItem* find_mutable(std::string_view id);
  // The shortcut hint, or the warning that changes are not being saved.
  std::string hint_text(const MenuInputs& inputs) const;

  Translator tr_;
  std::vector<MenuItem> items_;
  MenuItem update_install_;
  MenuItem update_download_;
  std::optional<std::string> inserted_update_;
};

}  // namespace nivora::tray
