// The Windows facilities of the tray: notification area, browser, message box.
#include <windows.h>

#include "nivora/tray/tray_shell.h"
#include "nivora/update/install.h"
#include "nivora/base/win32_text.h"

namespace nivora::tray {
namespace {

// rundll32 hands the address to the system's protocol handler, which opens the browser.
Status open_in_browser(const std::string& address) {
  wchar_t system_dir[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(system_dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return fail("GetSystemDirectoryW: " + win32::last_error_message());
  const std::wstring program = std::wstring(system_dir) + L"\\rundll32.exe";
  // The address holds no quotes or control characters (checked by the shell), so one
  // pair of quotes keeps it a single argument.
  std::wstring command_line = L"\"" + program + L"\" url.dll,FileProtocolHandler \"" + win32::widen(address) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return fail(win32::last_error_message());
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return Done{};
}

void show_error_box(const std::string& title, const std::string& text) {
  MessageBoxW(nullptr, win32::widen(text).c_str(), win32::widen(title).c_str(),
              MB_OK | MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
}

}  // namespace

TrayFacilities native_facilities() {
  TrayFacilities facilities;
  facilities.create_tray = &create_native_tray;
  facilities.install_folder_writable = [] { return update::install_location_writable(); };
  facilities.open_web_page = &open_in_browser;
  facilities.show_error = &show_error_box;
  return facilities;
}

}  // namespace nivora::tray
