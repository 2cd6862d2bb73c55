#include "nivora/platform/win32/layer_window.h"

#include <windows.h>

#include <algorithm>
#include <limits>

#include "nivora/base/win32_text.h"

namespace nivora::platform::win32 {

struct Win32LayerWindow::State {
  HWND hwnd = nullptr;
  WindowEventReport report;
  // The client size last reported, so that the WM_SIZE every window gets when it
  // is first shown is not reported as a resize.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

namespace {

constexpr const wchar_t* LAYER_WINDOW_CLASS = L"NivoraAppLayer";
// Click-through, per-pixel alpha, never activated, no taskbar button.
constexpr LONG_PTR OVERLAY_EX_STYLES = WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;

void report(Win32LayerWindow::State& state, app::WindowEventKind kind) {
  if (state.report) state.report({static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(state.hwnd)), kind});
}

LRESULT CALLBACK layer_window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* state = static_cast<Win32LayerWindow::State*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    state->hwnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
  }
  auto* state = reinterpret_cast<Win32LayerWindow::State*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!state) return DefWindowProcW(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_SIZE: {
      const std::uint32_t width = LOWORD(lparam);
      const std::uint32_t height = HIWORD(lparam);
      if (wparam != SIZE_MINIMIZED && (width != state->width || height != state->height)) {
        state->width = width;
        state->height = height;
        report(*state, app::WindowEventKind::resized);
      }
      return 0;
    }
    case WM_DPICHANGED:
      // Not moved to the suggested rectangle: layers follow their monitor and are
      // recreated by the monitor check this event triggers.
      report(*state, app::WindowEventKind::scale_changed);
      return 0;
    case WM_CLOSE:
      // Only quitting from the menu ends the program; the application logs this.
      report(*state, app::WindowEventKind::close_requested);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

Status register_layer_class() {
  static const Status registered = []() -> Status {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = layer_window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = LAYER_WINDOW_CLASS;
    // No background brush and no cursor: the renderer owns every pixel and the
    // mouse never stops here.
    if (RegisterClassExW(&window_class)) return Done{};
    return fail("a classe da janela da camada não foi registada: " + nivora::win32::last_error_message());
  }();
  return registered;
}

int saturated_int(std::uint32_t value) {
  constexpr auto largest = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
  return static_cast<int>(std::min(value, largest));
}

DWORD window_style(const app::WindowAttributes& attributes) {
  if (!attributes.decorations) return WS_POPUP;
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  if (attributes.resizable) style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
  return style;
}

DWORD window_ex_style(const app::WindowAttributes& attributes) {
  // This class only makes overlay layers: click-through and tool window from the
  // start, so no taskbar button appears before prepare_layer_window runs.
  DWORD style = WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW;
  if (attributes.transparent) style |= WS_EX_LAYERED;
  if (attributes.always_on_top) style |= WS_EX_TOPMOST;
  if (!attributes.activate) style |= WS_EX_NOACTIVATE;
  return style;
}

}  // namespace

Result<std::unique_ptr<Win32LayerWindow>> Win32LayerWindow::create(const app::WindowAttributes& attributes,
                                                                   WindowEventReport report,
                                                                   std::uint32_t extra_ex_style) {
  if (const Status registered = register_layer_class(); !registered.ok()) return registered.failure();
  auto state = std::make_unique<State>();
  state->report = std::move(report);
  state->width = attributes.width;
  state->height = attributes.height;

  const DWORD style = window_style(attributes);
  const DWORD ex_style = window_ex_style(attributes) | extra_ex_style;
  // The attributes give the inner size; decorations add to the outer one.
  RECT outer{0, 0, saturated_int(attributes.width), saturated_int(attributes.height)};
  AdjustWindowRectEx(&outer, style, FALSE, ex_style);
  const std::wstring title = nivora::win32::widen(attributes.title);
  HWND hwnd = CreateWindowExW(ex_style, LAYER_WINDOW_CLASS, title.c_str(), style, attributes.x, attributes.y,
                              outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                              GetModuleHandleW(nullptr), state.get());
  if (!hwnd) return fail(nivora::win32::last_error_message());
  if (attributes.visible) ShowWindow(hwnd, attributes.activate ? SW_SHOW : SW_SHOWNOACTIVATE);
  return std::unique_ptr<Win32LayerWindow>(new Win32LayerWindow(std::move(state)));
}

Win32LayerWindow::Win32LayerWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}

Win32LayerWindow::~Win32LayerWindow() {
  if (state_->hwnd) DestroyWindow(state_->hwnd);
}

std::uint64_t Win32LayerWindow::id() const { return reinterpret_cast<std::uintptr_t>(state_->hwnd); }

render::gpu::SurfaceSource Win32LayerWindow::surface_source() const {
  render::gpu::SurfaceSource source;
  source.kind = render::gpu::SurfaceSource::Kind::win32;
  source.hwnd = state_->hwnd;
  return source;
}

void* Win32LayerWindow::handle() const { return state_->hwnd; }

Status make_click_through_overlay(void* window) {
  HWND hwnd = static_cast<HWND>(window);
  SetLastError(0);
  const LONG_PTR current = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  if (current == 0 && GetLastError() != 0) return fail(nivora::win32::last_error_message());
  if ((current & OVERLAY_EX_STYLES) != OVERLAY_EX_STYLES) {
    SetLastError(0);
    if (SetWindowLongPtrW(hwnd, GWL_EXSTYLE, current | OVERLAY_EX_STYLES) == 0 && GetLastError() != 0)
      return fail(nivora::win32::last_error_message());
    // Style changes take effect once the frame is recomputed.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  return Done{};
}

}  // namespace nivora::platform::win32
