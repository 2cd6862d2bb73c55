// The read-back presentation on a real layered window: what the desktop shows
// is the frame, and a window that cannot take UpdateLayeredWindow is refused.
#include <windows.h>

#include "d3d11_fixture.h"
#include "nivora/log.h"

namespace nivora::render::d3d11::test {
namespace {

constexpr int LEFT = 40;
constexpr int TOP = 30;

HWND layer_window(DWORD extra_ex_style, int width, int height) {
  static const wchar_t* CLASS_NAME = L"NivoraD3d11Test";
  static const ATOM registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = CLASS_NAME;
    return RegisterClassW(&wc);
  }();
  if (registered == 0) return nullptr;
  return CreateWindowExW(extra_ex_style | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                         CLASS_NAME, L"Nivora App", WS_POPUP | WS_VISIBLE, LEFT, TOP, width, height,
                         nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

void pump_messages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

class D3d11Window : public D3d11Target {
protected:
  void SetUp() override {
    window_ = layer_window(WS_EX_LAYERED | WS_EX_TRANSPARENT, WIDTH, HEIGHT);
    ASSERT_NE(window_, nullptr);
    auto surface = backend().instance->create_surface({gpu::SurfaceSource::Kind::win32, window_});
    ASSERT_TRUE(surface.ok()) << surface.error();
    surface_ = surface.value();
    D3d11Target::SetUp();
  }
  void TearDown() override {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  HWND window_ = nullptr;
};

TEST_F(D3d11Window, FrameReadBackReachesTheLayeredWindow) {
  log::Capture capture;
  draw({quad(8.0f, 8.0f, 4.0f, {1.0f, 0.0f, 0.0f, 1.0f})});
  pump_messages();
  // The presenter took the frame: no refusal was logged.
  EXPECT_FALSE(capture.contains("janela não atualizada")) << ::testing::PrintToString(capture.lines());
  // The X server shows the window a moment later, under a window manager and on a busy
  // machine; wait for it rather than read the screen once.
  HDC screen = GetDC(nullptr);
  COLORREF inside = GetPixel(screen, LEFT + 8, TOP + 8);
  for (int attempt = 0; attempt < 60 && inside != RGB(255, 0, 0); ++attempt) {
    Sleep(50);
    pump_messages();
    inside = GetPixel(screen, LEFT + 8, TOP + 8);
  }
  const COLORREF beside = GetPixel(screen, LEFT + 20, TOP + 8);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(inside, RGB(255, 0, 0));
  // Where the frame is transparent, whatever is below shows, not the quad.
  EXPECT_NE(beside, RGB(255, 0, 0));
}

TEST(D3d11WindowSurface, WindowWithoutTheLayeredStyleIsRefused) {
  ASSERT_TRUE(backend().instance) << backend().error;
  HWND plain = layer_window(0, 16, 16);
  ASSERT_NE(plain, nullptr);
  auto surface = backend().instance->create_surface({gpu::SurfaceSource::Kind::win32, plain});
  EXPECT_FALSE(surface.ok());
  DestroyWindow(plain);
  // No window at all, or another window system's, is refused too.
  EXPECT_FALSE(backend().instance->create_surface({gpu::SurfaceSource::Kind::win32, nullptr}).ok());
  EXPECT_FALSE(backend().instance->create_surface({gpu::SurfaceSource::Kind::x11}).ok());
}

}  // namespace
}  // namespace nivora::render::d3d11::test
