// The tray menu flattened into numbered entries, as a D-Bus menu (com.canonical.dbusmenu)
// serves it: entry 0 is the root, the others are numbered in tree order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nivora/tray/menu_model.h"

namespace nivora::tray::sni {

struct MenuEntry {
  std::int32_t number = 0;
  ItemKind kind = ItemKind::normal;
  std::string command;  // the menu command id; empty for separators, submenus and the root
  std::string label;    // with "_" doubled, since a single one marks an access key
  bool enabled = true;
  bool checked = false;
  bool radio = false;
  std::vector<std::int32_t> children;
};

struct MenuSnapshot {
  std::vector<MenuEntry> entries;  // index = entry number
  std::uint32_t revision = 1;

  // The command of an entry, or nothing for numbers that name no command.
  const std::string* command_of(std::int32_t number) const;
};

MenuSnapshot snapshot_of(const TrayMenu& menu);

}  // namespace nivora::tray::sni
