// The notification-area icon with its native menu, mirrored from a TrayMenu.
// Implemented per operating system.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "nivora/base/result.h"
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

// Each system's tray draws the icon itself, at the size its notification area shows it.
Result<std::unique_ptr<NativeTray>> create_native_tray(const TrayMenu& menu, const std::string& tooltip,
                                                       CommandSink on_command);

}  // namespace nivora::tray
