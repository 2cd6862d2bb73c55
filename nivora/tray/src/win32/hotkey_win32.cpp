// Ctrl+Alt+Win+K through RegisterHotKey on a hidden message-only window.
#include <windows.h>

#include "nivora/base/win32_text.h"
#include "nivora/tray/native_tray.h"

namespace nivora::tray {
namespace {

constexpr int HOTKEY_ID = 1;
constexpr UINT MENU_KEY = 'K';
constexpr wchar_t WINDOW_CLASS[] = L"NivoraAppHotkey";

class Win32Hotkey final : public GlobalHotkey {
public:
  explicit Win32Hotkey(std::function<void()> on_press) : on_press_(std::move(on_press)) {}

  ~Win32Hotkey() override {
    if (registered_) UnregisterHotKey(window_, HOTKEY_ID);
    if (window_ != nullptr) DestroyWindow(window_);
  }

  Status create() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Win32Hotkey::window_proc;
    wc.hInstance = instance;
    wc.lpszClassName = WINDOW_CLASS;
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return fail("RegisterClassExW: " + win32::last_error_message(), ErrorCode::unsupported);
    window_ = CreateWindowExW(0, WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
    if (window_ == nullptr) return fail("CreateWindowExW: " + win32::last_error_message(), ErrorCode::unsupported);
    // No auto-repeat: holding the keys opens the menu once.
    if (!RegisterHotKey(window_, HOTKEY_ID, MOD_CONTROL | MOD_ALT | MOD_WIN | MOD_NOREPEAT, MENU_KEY)) {
      const DWORD code = GetLastError();
      return fail(win32::system_message(code), code == ERROR_HOTKEY_ALREADY_REGISTERED ? ErrorCode::busy : ErrorCode::failed);
    }
    registered_ = true;
    return Done{};
  }

private:
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Hotkey*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_HOTKEY && self != nullptr && wparam == HOTKEY_ID) {
      self->on_press_();
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  std::function<void()> on_press_;
  HWND window_ = nullptr;
  bool registered_ = false;
};

}  // namespace

Result<std::unique_ptr<GlobalHotkey>> register_menu_hotkey(std::function<void()> on_press) {
  auto hotkey = std::make_unique<Win32Hotkey>(std::move(on_press));
  if (Status created = hotkey->create(); !created.ok()) return created.failure();
  return std::unique_ptr<GlobalHotkey>(std::move(hotkey));
}

}  // namespace nivora::tray
