// A real layer window for the screenshot test: a blue window below, and over it
// a click-through, topmost layered window covering the screen, drawn by the
// OpenGL backend on WGL and presented through read-back. The layer shows an
// opaque sand band along the bottom of the screen (the tide pass) and nothing
// elsewhere. The probe prints "ready" once the frame is on screen, then waits
// for one click and exits 0 when the window below received it, 3 when the
// layer did, 2 when none came.
#include <windows.h>

#include <cstdio>

#include "nivora/render/gl_backend.h"
#include "nivora/render/renderer.h"

namespace {

using namespace nivora;

// The window below reaches into the sand band: x 100..500, from 300 to 50
// pixels above the bottom edge.
constexpr int BELOW_X = 100;
constexpr int BELOW_ABOVE_BOTTOM = 300;
constexpr int BELOW_WIDTH = 400;
constexpr int BELOW_HEIGHT = 250;
constexpr float SAND_BAND = 200.0f;  // pixels above the bottom edge
constexpr float COLUMN_SPACING = 64.0f;
constexpr DWORD WAIT_FOR_CLICK_MS = 20000;

int clicks_below = 0;
int clicks_on_layer = 0;

LRESULT CALLBACK below_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_LBUTTONDOWN) ++clicks_below;
  return DefWindowProcW(window, message, w, l);
}

LRESULT CALLBACK layer_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_LBUTTONDOWN) ++clicks_on_layer;
  return DefWindowProcW(window, message, w, l);
}

HWND make_window(const wchar_t* name, WNDPROC proc, HBRUSH background, DWORD style,
                 DWORD ex_style, int x, int y, int width, int height) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = background;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
  return CreateWindowExW(ex_style, name, name, style, x, y, width, height, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

void pump_for(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  MSG message;
  while (GetTickCount() - start < milliseconds) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (clicks_below + clicks_on_layer > 0) return;
    Sleep(10);
  }
}

FrameOutput sand_frame(float width) {
  FrameOutput frame;
  frame.pass = PASS_TIDE;
  frame.params[0] = 1.0f;
  frame.params[1] = SAND_BAND;
  frame.params[2] = COLUMN_SPACING;
  frame.grid_cols = static_cast<std::uint32_t>(width / COLUMN_SPACING) + 2;
  frame.grid_rows = 2;
  frame.grid.assign(frame.grid_cols, 0);               // no water
  frame.grid.resize(std::size_t{frame.grid_cols} * 2, 255);  // sand up to the full band
  return frame;
}

int fail(const char* what, const std::string& why) {
  std::printf("failed: %s: %s\n", what, why.c_str());
  return 1;
}

}  // namespace

int main() {
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  // An ordinary application window, managed by the window manager like the
  // programs a layer floats over.
  HWND below = make_window(L"NivoraProbeBelow", below_proc, CreateSolidBrush(RGB(0, 0, 255)),
                           WS_OVERLAPPEDWINDOW, 0, BELOW_X, height - BELOW_ABOVE_BOTTOM, BELOW_WIDTH, BELOW_HEIGHT);
  ShowWindow(below, SW_SHOWNOACTIVATE);
  HWND layer = make_window(L"NivoraProbeLayer", layer_proc, nullptr, WS_POPUP,
                           WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_TOOLWINDOW |
                               WS_EX_NOACTIVATE,
                           0, 0, width, height);
  if (below == nullptr || layer == nullptr) return fail("windows", "CreateWindowExW");

  auto instance = render::gl::create_wgl_instance();
  if (!instance.ok()) return fail("instance", instance.error());
  auto surface = instance.value()->create_surface({.kind = render::gpu::SurfaceSource::Kind::win32,
                                                   .hwnd = layer});
  if (!surface.ok()) return fail("surface", surface.error());
  auto context = render::create_gpu_context(instance.value(), *surface.value());
  if (!context.ok()) return fail("context", context.error());
  auto renderer = render::create_layer_renderer(*context.value().adapter, *context.value().device,
                                                surface.value(), static_cast<std::uint32_t>(width),
                                                static_cast<std::uint32_t>(height));
  if (!renderer.ok()) return fail("renderer", renderer.error());
  render::render_layer(context.value(), renderer.value(), 1.0f, 0.0f,
                       sand_frame(static_cast<float>(width)), std::nullopt);
  ShowWindow(layer, SW_SHOWNOACTIVATE);
  pump_for(500);  // let both windows reach the X server

  std::printf("ready %d %d\n", width, height);
  std::fflush(stdout);
  pump_for(WAIT_FOR_CLICK_MS);
  std::printf("clicks below %d, on the layer %d\n", clicks_below, clicks_on_layer);
  if (clicks_on_layer > 0) return 3;
  return clicks_below > 0 ? 0 : 2;
}
