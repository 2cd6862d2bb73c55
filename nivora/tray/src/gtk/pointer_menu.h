// The tray menu drawn by GTK 3 and opened at the pointer by the shortcut: the way in on
// every X11 desktop, with or without a notification area. GTK gives it fonts for every
// script, keyboard navigation, HiDPI and accessibility.
//
// Everything here runs on the main thread, on GLib's default main context, which the X11
// event loop runs between its own events. GTK starts at the first opening only: a session
// that never opens the menu pays nothing for it.
#pragma once

#include <string>
#include <vector>

#include "nivora/base/result.h"
#include "nivora/tray/menu_model.h"
#include "nivora/tray/native_tray.h"

// GTK's types, kept out of the callers' view.
using GtkWidget = struct _GtkWidget;

namespace nivora::tray {

class PointerMenu {
public:
  explicit PointerMenu(CommandSink sink) : sink_(std::move(sink)) {}
  ~PointerMenu();
  PointerMenu(const PointerMenu&) = delete;
  PointerMenu& operator=(const PointerMenu&) = delete;

  // Texts, check marks and enabled flags follow the model; a new entry rebuilds the menu.
  void sync(const TrayMenu& menu);
  // Opens the menu at the pointer with the keyboard on its first entry. Fails when GTK
  // cannot start (no display); the pointer or keyboard being busy only delays the opening.
  Result<Done> popup_at_pointer();

private:
  Result<Done> start_toolkit();  // not "Status": Xlib defines that name as a macro
  void rebuild();
  GtkWidget* build(const std::vector<MenuItem>& items);
  void update(GtkWidget* menu, const std::vector<MenuItem>& items);
  void try_popup();
  static int retry_popup(void* self);
  static void on_activate(GtkWidget* item, void* self);

  CommandSink sink_;
  std::vector<MenuItem> items_;
  bool toolkit_up_ = false;
  GtkWidget* anchor_ = nullptr;  // a one-pixel window at the pointer the menu hangs from
  GtkWidget* menu_ = nullptr;
  std::string shape_;  // the tree's kinds and ids: a change means a rebuild
  bool updating_ = false;  // marks set from the model are not the user's picks
  int popup_attempts_ = 0;
  unsigned retry_source_ = 0;
};

}  // namespace nivora::tray
