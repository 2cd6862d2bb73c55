/*
 * Flattens the TrayMenu tree into a list of numbered entries in pre-order. A synthetic root takes
 * number 0, and each item gets the next index before its children, whose numbers are recorded on
 * the parent.
 */
#include "menu_snapshot.h"

namespace nivora::tray::sni {
namespace {

std::string escape_access_keys(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    // Doubling each underscore keeps a literal "_" from being read as an access-key marker.
    if (c == '_') out += '_';
  }
  return out;
}

std::int32_t add(MenuSnapshot& s, const MenuItem& item) {
  const auto number = static_cast<std::int32_t>(s.entries.size());
  s.entries.push_back(MenuEntry{number, item.kind, item.id, escape_access_keys(item.text), item.enabled,
                                item.checked, item.radio, {}});
  for (const MenuItem& child : item.children) {
    const std::int32_t child_number = add(s, child);
    // The parent is indexed rather than held by reference, because the recursive push_back may
    // reallocate entries.
    s.entries[static_cast<std::size_t>(number)].children.push_back(child_number);
  }
  return number;
}

}  // namespace

const std::string* MenuSnapshot::command_of(std::int32_t number) const {
  // Number 0 is the root and never names a command.
  if (number <= 0 || static_cast<std::size_t>(number) >= entries.size()) return nullptr;
  const MenuEntry& entry = entries[static_cast<std::size_t>(number)];
  return entry.command.empty() ? nullptr : &entry.command;
}

MenuSnapshot snapshot_of(const TrayMenu& menu) {
  MenuSnapshot s;
  s.entries.push_back(MenuEntry{0, ItemKind::submenu, {}, {}, true, false, false, {}});
  for (const MenuItem& item : menu.items()) {
    const std::int32_t number = add(s, item);
    s.entries[0].children.push_back(number);
  }
  return s;
}

}  // namespace nivora::tray::sni
