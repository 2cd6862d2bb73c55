// Ctrl+Alt+Win+K for the Win32 event loop.
#pragma once

#include <functional>
#include <memory>

#include "nivora/app/event_loop.h"
#include "nivora/base/result.h"

namespace nivora::platform::win32 {

// RegisterHotKey with MOD_NOREPEAT on a hidden message-only window of its own;
// `on_press` runs when that window's WM_HOTKEY is dispatched. Fails with `unsupported`
// when the window cannot be made, `busy` when another program holds the combination.
Result<std::unique_ptr<app::HotkeyRegistration>> register_win32_menu_hotkey(std::function<void()> on_press);

}  // namespace nivora::platform::win32
