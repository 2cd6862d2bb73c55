// Plain top-level windows the tests create at known places, destroyed with the
// object.
#pragma once

#include <windows.h>

#include <string>

namespace nivora::platform::win32::test_support {

struct TestWindowSpec {
  std::wstring class_name = L"NivoraTestWindow";
  RECT rect{100, 100, 400, 300};
  DWORD ex_style = 0;
  bool visible = true;
  bool minimised = false;
};

class TestWindow {
public:
  explicit TestWindow(const TestWindowSpec& spec) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = spec.class_name.c_str();
    RegisterClassExW(&window_class);  // already registered by an earlier window is fine
    hwnd_ = CreateWindowExW(spec.ex_style, spec.class_name.c_str(), L"test", WS_POPUP, spec.rect.left,
                            spec.rect.top, spec.rect.right - spec.rect.left, spec.rect.bottom - spec.rect.top,
                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (hwnd_ && spec.visible) ShowWindow(hwnd_, spec.minimised ? SW_SHOWMINNOACTIVE : SW_SHOWNOACTIVATE);
  }
  ~TestWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  std::uint64_t id() const { return reinterpret_cast<std::uintptr_t>(hwnd_); }

private:
  HWND hwnd_ = nullptr;
};

// Lets queued messages (show, size) reach the windows before they are inspected.
inline void pump_messages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace nivora::platform::win32::test_support
