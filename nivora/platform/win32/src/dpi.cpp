#include "dpi.h"

#include "nivora/log.h"

namespace nivora::platform::win32 {

namespace {

constexpr double BASE_DPI = 96.0;
constexpr int MDT_EFFECTIVE_DPI_VALUE = 0;

using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using SetProcessDpiAwarenessContextFn = BOOL(WINAPI*)(HANDLE);

template <typename Fn>
Fn load_function(HMODULE module, const char* name) {
  if (!module) return nullptr;
  // The cast through void* is how GetProcAddress results become typed pointers.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

GetDpiForMonitorFn get_dpi_for_monitor() {
  // shcore.dll exists from Windows 8.1 on; loaded once, from the system folder only.
  static const GetDpiForMonitorFn function = load_function<GetDpiForMonitorFn>(
      LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), "GetDpiForMonitor");
  return function;
}

}  // namespace

double monitor_scale(HMONITOR monitor) {
  const GetDpiForMonitorFn function = get_dpi_for_monitor();
  if (!function) return 1.0;
  UINT dpi_x = 0;
  UINT dpi_y = 0;
  if (FAILED(function(monitor, MDT_EFFECTIVE_DPI_VALUE, &dpi_x, &dpi_y)) || dpi_x == 0) return 1.0;
  return static_cast<double>(dpi_x) / BASE_DPI;
}

bool make_per_monitor_dpi_aware() {
  const auto function = load_function<SetProcessDpiAwarenessContextFn>(
      GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext");
  if (!function) {
    log::debug("nivora_app::app", "sem SetProcessDpiAwarenessContext; DPI conforme o manifesto");
    return false;
  }
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 is the pseudo-handle -4.
  const auto per_monitor_v2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
  if (function(per_monitor_v2)) return true;
  const DWORD error = GetLastError();
  // ERROR_ACCESS_DENIED: the manifest has already set the awareness, as intended.
  if (error == ERROR_ACCESS_DENIED) return true;
  log::debug("nivora_app::app", "consciência de DPI por monitor recusada (erro {})", error);
  return false;
}

}  // namespace nivora::platform::win32
