// Ctrl+Alt+Win+K through RegisterHotKey on a hidden message-only window.
#include <windows.h>

#include "nivora/tray/native_tray.h"
#include "wide_text.h"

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

  HotkeyResult::Failure create(std::string& error) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Win32Hotkey::window_proc;
    wc.hInstance = instance;
    wc.lpszClassName = WINDOW_CLASS;
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      error = "RegisterClassExW: " + win32::error_text(GetLastError());
      return HotkeyResult::Failure::facility;
    }
    window_ = CreateWindowExW(0, WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
    if (window_ == nullptr) {
      error = "CreateWindowExW: " + win32::error_text(GetLastError());
      return HotkeyResult::Failure::facility;
    }
    // No auto-repeat: holding the keys opens the menu once.
    if (!RegisterHotKey(window_, HOTKEY_ID, MOD_CONTROL | MOD_ALT | MOD_WIN | MOD_NOREPEAT, MENU_KEY)) {
      error = win32::error_text(GetLastError());
      return HotkeyResult::Failure::registration;
    }
    registered_ = true;
    return HotkeyResult::Failure::none;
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

HotkeyResult register_menu_hotkey(std::function<void()> on_press) {
  auto hotkey = std::make_unique<Win32Hotkey>(std::move(on_press));
  HotkeyResult result;
  result.failure = hotkey->create(result.error);
  if (result.failure == HotkeyResult::Failure::none) result.hotkey = std::move(hotkey);
  return result;
}

}  // namespace nivora::tray
