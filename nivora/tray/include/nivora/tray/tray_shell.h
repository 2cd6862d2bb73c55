// The tray icon, its menu and the hotkey joined to the application state.
#pragma once

#include <functional>
#include <memory>

#include "nivora/app/shell.h"
#include "nivora/tray/native_tray.h"

namespace nivora::tray {

// What the operating system provides; tests pass fakes.
struct TrayFacilities {
  std::function<TrayResult(const TrayMenu&, const IconImage&, const std::string&, CommandSink)> create_tray;
  std::function<HotkeyResult(std::function<void()>)> register_hotkey;
  // Whether an update can be installed in place (else the menu offers the download).
  std::function<bool()> install_folder_writable;
};

// This system's facilities (the Windows notification area and RegisterHotKey on Windows).
TrayFacilities native_facilities();

std::unique_ptr<app::Shell> make_tray_shell(TrayFacilities facilities);

}  // namespace nivora::tray
