// The tray icon, its menu and the hotkey joined to the application state.
#pragma once

#include <functional>
#include <memory>

#include "nivora/app/shell.h"
#include "nivora/tray/native_tray.h"

namespace nivora::tray {

// What the operating system provides; tests pass fakes.
struct TrayFacilities {
  std::function<Result<std::unique_ptr<NativeTray>>(const TrayMenu&, const std::string&, CommandSink)> create_tray;
  // Fails with `unsupported` when there is no hotkey facility, otherwise when the key is taken.
  std::function<Result<std::unique_ptr<app::HotkeyRegistration>>(std::function<void()>)> register_hotkey;
  // Whether an update can be installed in place (else the menu offers the download).
  std::function<bool()> install_folder_writable;
  // Starts the default browser on a web address.
  std::function<Result<Done>(const std::string&)> open_web_page;
  // An error message box with no owner window, on top.
  std::function<void(const std::string& title, const std::string& text)> show_error;
};

// Only web addresses go to the system's opener: an address from the environment must
// not make it run a file or another program.
bool is_web_address(std::string_view address);

// The event loop's menu hotkey as the tray's facility; the loop must outlive the shell.
decltype(TrayFacilities::register_hotkey) hotkey_of(app::EventLoop* loop);

#ifdef _WIN32
// The notification area, the browser through rundll32 and MessageBoxW; the hotkey
// comes from the event loop (hotkey_of).
TrayFacilities native_facilities();
#endif

std::unique_ptr<app::Shell> make_tray_shell(TrayFacilities facilities);

}  // namespace nivora::tray
