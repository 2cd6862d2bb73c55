#include "nivora/platform/win32/layer_window.h"

#include <windows.h>

#include <vector>

#include <gtest/gtest.h>

#include "nivora/app/layer_window.h"
#include "nivora/platform/win32/win32_platform.h"
#include "test_windows.h"

namespace nivora::platform::win32 {
namespace {

app::MonitorInfo monitor_at(double x, double y, double w, double h) {
  app::MonitorInfo monitor;
  monitor.rect = {x, y, w, h};
  return monitor;
}

bool has_ex_style(HWND hwnd, LONG_PTR style) { return (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & style) == style; }

TEST(LayerWindow, CoversTheMonitorAsAClickThroughTopmostToolWindow) {
  std::vector<app::WindowEvent> events;
  auto platform = make_win32_platform({[&](const app::WindowEvent& event) { events.push_back(event); }, std::nullopt});
  const app::MonitorInfo monitor = monitor_at(40, 30, 640, 480);
  auto created = platform->create_window(app::layer_window_attributes_for(monitor));
  ASSERT_TRUE(created.ok()) << created.error();
  std::unique_ptr<app::LayerWindow> window = std::move(created).value();
  EXPECT_TRUE(platform->prepare_layer_window(*window, monitor).ok());
  test_support::pump_messages();

  const render::gpu::SurfaceSource source = window->surface_source();
  ASSERT_EQ(source.kind, render::gpu::SurfaceSource::Kind::win32);
  HWND hwnd = static_cast<HWND>(source.hwnd);
  EXPECT_EQ(window->id(), reinterpret_cast<std::uintptr_t>(hwnd));

  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), 0);
  EXPECT_TRUE(has_ex_style(hwnd, WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_NOACTIVATE |
                                     WS_EX_TOOLWINDOW));
  EXPECT_NE(GetForegroundWindow(), hwnd);
  EXPECT_NE(GetActiveWindow(), hwnd);

  RECT rect{};
  ASSERT_TRUE(GetWindowRect(hwnd, &rect));
  EXPECT_EQ(rect.left, 40);
  EXPECT_EQ(rect.top, 30);
  EXPECT_EQ(rect.right - rect.left, 640);
  EXPECT_EQ(rect.bottom - rect.top, 480);

  // Being shown at its own size is not a resize.
  EXPECT_TRUE(events.empty());
  // The mouse goes through to whatever lies below.
  EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(100, 100)), HTTRANSPARENT);
}

TEST(LayerWindow, ReportsResizeScaleChangeAndCloseWithoutClosing) {
  std::vector<app::WindowEvent> events;
  auto created = Win32LayerWindow::create(app::layer_window_attributes_for(monitor_at(0, 0, 320, 200)),
                                          [&](const app::WindowEvent& event) { events.push_back(event); });
  ASSERT_TRUE(created.ok()) << created.error();
  auto window = std::move(created).value();
  HWND hwnd = static_cast<HWND>(window->handle());

  SetWindowPos(hwnd, nullptr, 0, 0, 300, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT suggested{0, 0, 300, 150};
  SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  SendMessageW(hwnd, WM_CLOSE, 0, 0);

  const app::WindowEventKind expected[] = {app::WindowEventKind::resized, app::WindowEventKind::scale_changed,
                                           app::WindowEventKind::close_requested};
  ASSERT_EQ(events.size(), std::size(expected));
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, expected[i]);
    EXPECT_EQ(events[i].window_id, window->id());
  }
  EXPECT_TRUE(IsWindow(hwnd));  // closing is the application's decision
}

TEST(LayerWindow, IsDestroyedWithItsObject) {
  auto created = Win32LayerWindow::create(app::layer_window_attributes_for(monitor_at(0, 0, 100, 100)), {});
  ASSERT_TRUE(created.ok()) << created.error();
  auto window = std::move(created).value();
  HWND hwnd = static_cast<HWND>(window->handle());
  window.reset();
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(Win32Platform, FixedAnswers) {
  auto platform = make_win32_platform({});
  EXPECT_EQ(platform->default_corner_radius(), 10.0);
  EXPECT_TRUE(platform->supports_start_at_login());
  EXPECT_TRUE(platform->cursor_position().has_value());
}

}  // namespace
}  // namespace nivora::platform::win32
