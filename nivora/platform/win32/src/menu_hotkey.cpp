#include "menu_hotkey.h"

#include <windows.h>

#include "nivora/base/win32_text.h"

namespace nivora::platform::win32 {
namespace {

constexpr int HOTKEY_ID = 1;
constexpr UINT MENU_KEY = 'K';
constexpr wchar_t WINDOW_CLASS[] = L"NivoraAppHotkey";

class Win32MenuHotkey final : public app::HotkeyRegistration {
public:
  explicit Win32MenuHotkey(std::function<void()> on_press) : on_press_(std::move(on_press)) {}

  ~Win32MenuHotkey() override {
    if (registered_) UnregisterHotKey(window_, HOTKEY_ID);
    if (window_ != nullptr) DestroyWindow(window_);
  }
  Win32MenuHotkey(const Win32MenuHotkey&) = delete;
  Win32MenuHotkey& operator=(const Win32MenuHotkey&) = delete;

  Result<Done> create() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Win32MenuHotkey::window_proc;
    wc.hInstance = instance;
    wc.lpszClassName = WINDOW_CLASS;
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return fail("RegisterClassExW: " + nivora::win32::last_error_message(), ErrorCode::unsupported);
    window_ = CreateWindowExW(0, WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
    if (window_ == nullptr)
      return fail("CreateWindowExW: " + nivora::win32::last_error_message(), ErrorCode::unsupported);
    // No auto-repeat: holding the keys opens the menu once.
    if (!RegisterHotKey(window_, HOTKEY_ID, MOD_CONTROL | MOD_ALT | MOD_WIN | MOD_NOREPEAT, MENU_KEY)) {
      const DWORD code = GetLastError();
      return fail(nivora::win32::system_message(code),
                  code == ERROR_HOTKEY_ALREADY_REGISTERED ? ErrorCode::busy : ErrorCode::failed);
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
    auto* self = reinterpret_cast<Win32MenuHotkey*>(GetWindowLongPtrW(window, GWLP_USERDATA));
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

Result<std::unique_ptr<app::HotkeyRegistration>> register_win32_menu_hotkey(std::function<void()> on_press) {
  auto hotkey = std::make_unique<Win32MenuHotkey>(std::move(on_press));
  if (Result<Done> created = hotkey->create(); !created.ok()) return created.failure();
  return std::unique_ptr<app::HotkeyRegistration>(std::move(hotkey));
}

}  // namespace nivora::platform::win32
