// The Windows tray with the seams its tests need: the shell call that adds the icon,
// the retry timing, and the window and menu handles.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "nivora/base/result.h"
#include "nivora/tray/native_tray.h"

namespace nivora::tray {

// The hidden window that owns the icon and the menu. Another process finds it by this
// class: the installer (WM_CLOSE, which the program takes as Quit) and a second start
// (OPEN_MENU_MESSAGE).
inline constexpr wchar_t TRAY_WINDOW_CLASS[] = L"NivoraAppTray";
// Registered window message: open the menu at the pointer, as a click on the icon does.
inline constexpr wchar_t OPEN_MENU_MESSAGE[] = L"NivoraAppOpenMenu";

// Shell_NotifyIconW, or a fake.
using NotifyIconCall = std::function<bool(DWORD message, NOTIFYICONDATAW& data)>;

// At logon the notification area may not be ready yet: adding the icon is retried with
// growing pauses for the first minutes, and again whenever Explorer announces a new taskbar.
struct IconRetry {
  std::chrono::milliseconds first_delay{1000};
  std::chrono::milliseconds longest_delay{30000};
  std::chrono::milliseconds give_up_after{std::chrono::minutes(5)};
};

struct Win32TrayOptions {
  NotifyIconCall notify_icon;  // empty: Shell_NotifyIconW
  IconRetry retry;
  // The notification area's icon size in pixels; empty: the system's small icon size.
  std::function<int()> icon_size;
};

Result<std::unique_ptr<NativeTray>> create_win32_tray(const TrayMenu& menu, const std::string& tooltip,
                                                      CommandSink on_command, Win32TrayOptions options);

HMENU native_menu_handle(NativeTray& tray);
HWND native_tray_window(NativeTray& tray);
// Whether the icon is in the notification area now.
bool native_icon_shown(NativeTray& tray);

// A menu text as Win32 shows it literally: a single "&" would mark a mnemonic and vanish.
std::wstring literal_menu_text(std::string_view text);

}  // namespace nivora::tray
