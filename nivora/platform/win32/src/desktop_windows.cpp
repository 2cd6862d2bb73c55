#include "nivora/platform/win32/desktop_windows.h"

#include <windows.h>
#include <dwmapi.h>

#include <array>
#include <string_view>

namespace nivora::platform::win32 {

namespace {

constexpr std::size_t EXPECTED_WINDOW_COUNT = 256;
constexpr int CLASS_NAME_UNITS = 64;
// Taskbars (primary and secondary) and the desktop background windows.
constexpr std::array<std::wstring_view, 4> SHELL_CLASSES{L"Shell_TrayWnd", L"Shell_SecondaryTrayWnd",
                                                         L"Progman", L"WorkerW"};

BOOL CALLBACK collect_window(HWND hwnd, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(hwnd);
  return TRUE;
}

bool is_tool_window(HWND hwnd) {
  const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  return (style & WS_EX_TOOLWINDOW) && !(style & WS_EX_APPWINDOW);
}

// A window the desktop window manager hides (another virtual desktop, a
// suspended store app). Unknown counts as not cloaked.
bool is_cloaked(HWND hwnd) {
  DWORD cloaked = 0;
  return SUCCEEDED(DwmGetWindowAttribute(hwnd, DWMWA_CLOAKED, &cloaked, sizeof cloaked)) && cloaked != 0;
}

bool is_shell_window(HWND hwnd) {
  std::array<wchar_t, CLASS_NAME_UNITS> name{};
  const int length = GetClassNameW(hwnd, name.data(), CLASS_NAME_UNITS);
  if (length <= 0) return false;
  const std::wstring_view class_name(name.data(), static_cast<std::size_t>(length));
  for (std::wstring_view shell : SHELL_CLASSES)
    if (class_name == shell) return true;
  return false;
}

// The frame the user sees. Without a desktop window manager that answers (wine
// has none), the window rectangle is the best there is; dropping the window
// instead would let every effect fall through it.
bool visible_frame(HWND hwnd, RECT& frame) {
  if (SUCCEEDED(DwmGetWindowAttribute(hwnd, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame))) return true;
  return GetWindowRect(hwnd, &frame) != FALSE;
}

}  // namespace

std::vector<app::DesktopWindow> enumerate_desktop_windows(std::uint32_t own_process_id) {
  std::vector<HWND> handles;
  handles.reserve(EXPECTED_WINDOW_COUNT);
  if (!EnumWindows(collect_window, reinterpret_cast<LPARAM>(&handles))) return {};

  std::vector<app::DesktopWindow> windows;
  for (HWND hwnd : handles) {
    if (!IsWindowVisible(hwnd) || IsIconic(hwnd)) continue;
    DWORD process_id = 0;
    if (!GetWindowThreadProcessId(hwnd, &process_id) || process_id == own_process_id) continue;
    if (is_tool_window(hwnd) || is_cloaked(hwnd) || is_shell_window(hwnd)) continue;
    RECT frame{};
    if (!visible_frame(hwnd, frame)) continue;
    const double width = static_cast<double>(frame.right) - frame.left;
    const double height = static_cast<double>(frame.bottom) - frame.top;
    if (width < MIN_DESKTOP_WINDOW_SIZE || height < MIN_DESKTOP_WINDOW_SIZE) continue;
    windows.push_back({static_cast<double>(frame.left), static_cast<double>(frame.top), width, height,
                       static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(hwnd))});
  }
  return windows;
}

}  // namespace nivora::platform::win32
