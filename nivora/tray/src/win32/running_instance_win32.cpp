#include "nivora/tray/running_instance.h"

#include <windows.h>

#include "native_tray_win32.h"
#include "nivora/base/win32_text.h"

namespace nivora::tray {

Status open_menu_of_running_instance() {
  HWND tray = FindWindowW(TRAY_WINDOW_CLASS, nullptr);
  if (tray == nullptr) return fail("a instância em curso não tem janela da barra", ErrorCode::not_found);
  const UINT open_menu = RegisterWindowMessageW(OPEN_MENU_MESSAGE);
  if (open_menu == 0) return fail("RegisterWindowMessageW: " + win32::last_error_message());
  // This process was just started by the user and may take the foreground; the menu
  // of the running one needs that right to close when the user clicks elsewhere.
  DWORD process = 0;
  GetWindowThreadProcessId(tray, &process);
  if (process != 0) AllowSetForegroundWindow(process);
  if (!PostMessageW(tray, open_menu, 0, 0)) return fail("PostMessageW: " + win32::last_error_message());
  return Done{};
}

}  // namespace nivora::tray
