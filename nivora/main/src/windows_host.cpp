#include "windows_host.h"

#include <windows.h>

#include "nivora/app/app_state.h"
#include "nivora/base/win32_text.h"
#include "nivora/common/folders.h"
#include "nivora/log.h"
#include "nivora/platform/win32/event_loop.h"
#include "nivora/platform/win32/win32_platform.h"
#include "nivora/render/windows_backend.h"
#include "nivora/tray/running_instance.h"
#include "nivora/tray/tray_shell.h"

namespace nivora::main {

namespace {

// The renderer's target, where the GPU chooser logs its other lines.
constexpr const char* GPU_LOG_TARGET = "nivora_render";

}  // namespace

bool WindowsProcessHost::stderr_is_terminal() { return log::stderr_is_terminal(); }

void WindowsProcessHost::print(std::string_view text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode) == 0) {
    // Redirected to a file or pipe: the bytes as they are.
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started without a console: nowhere to print
    out = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return;
  }
  // A console takes UTF-16 whatever its code page.
  const std::wstring wide = nivora::win32::widen(text);
  DWORD written = 0;
  WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

std::optional<std::filesystem::path> WindowsProcessHost::data_folder() { return local_data_folder(); }

Status WindowsProcessHost::try_single_instance() {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, SINGLE_INSTANCE_MUTEX);
  if (!mutex) {
    const DWORD code = GetLastError();
    // Access denied: the mutex exists, made by a copy running with other rights.
    if (code == ERROR_ACCESS_DENIED) return fail("mutex ocupado", ErrorCode::busy);
    return fail("mutex Local\\NivoraAppSingleInstance: " + win32::system_message(code), ErrorCode::failed);
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return fail("mutex ocupado", ErrorCode::busy);
  }
  // Held, never closed: the system releases it when the process ends.
  return Done{};
}

void WindowsProcessHost::notify_running_instance() {
  if (Status asked = tray::open_menu_of_running_instance(); !asked.ok()) {
    log::warn(app::PROCESS_LOG_TARGET, "não foi possível abrir o menu da instância em curso: {}", asked.error());
  }
}

Result<std::unique_ptr<app::EventLoop>> WindowsProcessHost::create_event_loop() {
  auto loop = platform::win32::EventLoop::create();
  if (!loop.ok()) return loop.failure();
  loop_ = loop.value().get();
  return std::unique_ptr<app::EventLoop>(std::move(loop).value());
}

std::unique_ptr<app::EventHandler> WindowsProcessHost::create_application(std::shared_ptr<app::EventProxy> proxy) {
  platform::win32::Win32PlatformOptions options;
  if (loop_) options.window_events = loop_->window_event_report();
  // Without a GPU the layers cannot be created; each attempt then logs why.
  nivora::Result<render::WindowsGpu> gpu = render::create_windows_instance();
  if (gpu.ok()) {
    gpu_ = gpu.value().instance;
    options.extra_layer_ex_style = gpu.value().layer_window_ex_style;
  } else {
    log::error(GPU_LOG_TARGET, "GPU: {}", gpu.error());
  }
  platform_ = platform::win32::make_win32_platform(options);
  app::AppSources sources = app::AppSources::system();
  // The notification-area icon with its menu, and the loop's Ctrl+Alt+Win+K hotkey.
  tray::TrayFacilities facilities = tray::native_facilities();
  facilities.register_hotkey = tray::hotkey_of(loop_);
  sources.shell = tray::make_tray_shell(std::move(facilities));
  return std::make_unique<app::AppState>(*platform_, clock_, std::move(proxy), gpu_, std::move(sources));
}

}  // namespace nivora::main
