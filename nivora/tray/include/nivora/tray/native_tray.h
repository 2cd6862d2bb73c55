// The notification-area icon with its native menu, mirrored from a TrayMenu, and the
// global hotkey that opens the same menu. Implemented per operating system.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "nivora/base/result.h"
#include "nivora/tray/icon_image.h"
#include "nivora/tray/menu_model.h"

namespace nivora::tray {

// Receives the id of every activated menu item. It may be called on any thread and only
// posts the command to the application's event loop.
using CommandSink = std::function<void(std::string id)>;

class NativeTray {
public:
  virtual ~NativeTray() = default;
  // Brings the native menu in line with the model: texts, check states, enabled flags and
  // the one-time update item. Fails when the update item could not be inserted.
  virtual Result<Done> sync(const TrayMenu& menu) = 0;
  // Shows the menu at the mouse cursor; what the user picks arrives through the sink.
  virtual void open_menu_at_cursor() = 0;
};

Result<std::unique_ptr<NativeTray>> create_native_tray(const TrayMenu& menu, const IconImage& icon,
                                                       const std::string& tooltip, CommandSink on_command);

// The Ctrl+Alt+Win+K registration; released with this object.
class GlobalHotkey {
public:
  virtual ~GlobalHotkey() = default;
};

// `on_press` runs on the main thread for each press (held keys do not repeat). Fails
// with `unsupported` when the hotkey facility itself cannot be created, with another
// code when the key cannot be registered (another program holds it).
Result<std::unique_ptr<GlobalHotkey>> register_menu_hotkey(std::function<void()> on_press);

}  // namespace nivora::tray
