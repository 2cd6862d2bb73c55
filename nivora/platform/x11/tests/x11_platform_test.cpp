// Against a real X server with a window manager (the test command runs one).
// GoogleTest first: Xlib defines macros (None, Bool, Status) that clash with it.
#include <gtest/gtest.h>

#include "nivora/platform/x11/x11_platform.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace nivora::platform::x11 {
namespace {

class X11PlatformTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    x_ = Connection::open(error);
    if (!x_) GTEST_SKIP() << "no X server: " << error;
    dir_ = std::filesystem::temp_directory_path() / ("nivora-x11-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_ / "power");
    platform_ = std::make_unique<X11Platform>(
        *x_, X11PlatformOptions{dir_ / "autostart" / "nivora-app.desktop", "/opt/My \"App\"/a\\b/nivora", dir_ / "power"});
  }
  void TearDown() override {
    for (Window w : windows_) XDestroyWindow(x_->display(), w);
    if (x_) XSync(x_->display(), False);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A top-level window the window manager manages; waits until it is framed and listed.
  Window open_window(int x, int y, unsigned w, unsigned h, bool own_pid = false,
                     const std::vector<unsigned long>& dock_strut = {}) {
    Display* d = x_->display();
    Window window = XCreateSimpleWindow(d, x_->root(), x, y, w, h, 0, 0, 0xffffff);
    XSizeHints hints{};
    hints.flags = USPosition | PPosition;
    hints.x = x;
    hints.y = y;
    XSetWMNormalHints(d, window, &hints);
    if (own_pid) {
      const unsigned long pid = static_cast<unsigned long>(getpid());
      XChangeProperty(d, window, x_->atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&pid), 1);
    }
    if (!dock_strut.empty()) {
      const unsigned long dock = x_->atom("_NET_WM_WINDOW_TYPE_DOCK");
      XChangeProperty(d, window, x_->atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&dock), 1);
      XChangeProperty(d, window, x_->atom("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(dock_strut.data()),
                      static_cast<int>(dock_strut.size()));
    }
    XMapWindow(d, window);
    windows_.push_back(window);
    for (int i = 0; i < 200; ++i) {
      XSync(d, False);
      const auto list = x_->cardinals(x_->root(), x_->atom("_NET_CLIENT_LIST"), XA_WINDOW);
      if (std::find(list.begin(), list.end(), window) != list.end()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the manager place it
    return window;
  }

  const app::DesktopWindow* find(const std::vector<app::DesktopWindow>& list, Window w) {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& d) { return d.handle == w; });
    return it == list.end() ? nullptr : &*it;
  }

  std::unique_ptr<Connection> x_;
  std::unique_ptr<X11Platform> platform_;
  std::vector<Window> windows_;
  std::filesystem::path dir_;
};

TEST_F(X11PlatformTest, MonitorsComeFromRandrWithTheDockAsTaskbar) {
  const auto before = platform_->monitors();
  ASSERT_FALSE(before.empty());
  const app::MonitorInfo& m = before.front();
  EXPECT_GT(m.rect.w, 0);
  EXPECT_FALSE(m.name.empty());
  EXPECT_DOUBLE_EQ(m.pixel_factor, 1.0);

  const unsigned long width = static_cast<unsigned long>(m.rect.w);
  const unsigned long height = static_cast<unsigned long>(m.rect.h);
  open_window(0, static_cast<int>(height - 40), static_cast<unsigned>(width), 40, false,
              {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, width - 1});
  const auto after = platform_->monitors();
  ASSERT_TRUE(after.front().taskbar_present);
  EXPECT_DOUBLE_EQ(after.front().taskbar.y, m.rect.y + m.rect.h - 40);
  EXPECT_DOUBLE_EQ(after.front().taskbar.h, 40);
  EXPECT_DOUBLE_EQ(after.front().taskbar.w, m.rect.w);
}

TEST_F(X11PlatformTest, TheScanListsOtherProgramsWindowsFrontToBack) {
  const Window back = open_window(100, 120, 300, 200);
  const Window front = open_window(200, 220, 300, 200);
  // Narrow even with the manager's borders around it.
  const Window tiny = open_window(600, 100, 12, 300);
  const Window mine = open_window(700, 300, 200, 200, /*own_pid=*/true);
  const Window dock = open_window(0, 0, 400, 30, false, {0, 0, 30, 0, 0, 0, 0, 0, 0, 399, 0, 0});

  const auto list = platform_->desktop_windows();
  const app::DesktopWindow* b = find(list, back);
  const app::DesktopWindow* f = find(list, front);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_LT(f - list.data(), b - list.data()) << "the later window is in front";
  // The frame includes the manager's decorations, so it is at least the client's size.
  EXPECT_GE(b->w, 300);
  EXPECT_GE(b->h, 200);
  const app::DesktopWindow* t = find(list, tiny);
  EXPECT_TRUE(t == nullptr || t->w >= 40) << "a window under 40 pixels wide is left out: " << (t ? t->w : 0);
  EXPECT_EQ(find(list, mine), nullptr) << "this process's own window";
  EXPECT_EQ(find(list, dock), nullptr) << "docks are taskbars, not windows";

  XUnmapWindow(x_->display(), back);  // minimised windows are unmapped
  XSync(x_->display(), False);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(find(platform_->desktop_windows(), back), nullptr) << "not viewable";
}

TEST_F(X11PlatformTest, ClicksPassThroughTheLayer) {
  const Window below = open_window(300, 300, 400, 300);
  const auto monitors = platform_->monitors();
  std::string error;
  auto layer = platform_->create_window(platform_->layer_window_attributes(monitors.front()), error);
  ASSERT_TRUE(layer) << error;
  EXPECT_FALSE(platform_->prepare_layer_window(*layer, monitors.front()));
  Display* d = x_->display();
  XSync(d, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  XWarpPointer(d, None, x_->root(), 0, 0, 0, 0, 450, 400);
  XSync(d, False);
  Window root = 0;
  Window child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  ASSERT_TRUE(XQueryPointer(d, x_->root(), &root, &child, &rx, &ry, &wx, &wy, &mask));
  EXPECT_NE(child, static_cast<Window>(layer->id())) << "the pointer is never over the layer";
  EXPECT_NE(child, 0u) << "but over the window below (or its frame)";
  (void)below;
  const auto cursor = platform_->cursor_position();
  ASSERT_TRUE(cursor);
  EXPECT_DOUBLE_EQ(cursor->x, 450);
  EXPECT_DOUBLE_EQ(cursor->y, 400);
}

TEST_F(X11PlatformTest, StartAtLoginWritesAndRemovesTheAutostartEntry) {
  EXPECT_FALSE(platform_->start_at_login_enabled());
  EXPECT_FALSE(platform_->set_start_at_login(true));
  EXPECT_TRUE(platform_->start_at_login_enabled());
  std::ifstream in(dir_ / "autostart" / "nivora-app.desktop");
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // In the file a quote is \\" and a backslash four backslashes: the value is an escaped
  // string holding the quoted argument.
  EXPECT_NE(text.find(R"(Exec="/opt/My \\"App\\"/a\\\\b/nivora")" "\n"), std::string::npos) << text;
  EXPECT_FALSE(platform_->set_start_at_login(false));
  EXPECT_FALSE(platform_->start_at_login_enabled());
  EXPECT_FALSE(platform_->set_start_at_login(false)) << "removing a missing entry is no error";
}

TEST_F(X11PlatformTest, PowerFollowsTheSystemSupplies) {
  auto supply = [&](const char* name, const char* type, const char* online, const char* scope) {
    const auto dir = dir_ / "power" / name;
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "type") << type << "\n";
    if (online != nullptr) std::ofstream(dir / "online") << online << "\n";
    if (scope != nullptr) std::ofstream(dir / "scope") << scope << "\n";
  };
  EXPECT_FALSE(platform_->power_state().on_battery) << "a desktop without batteries";
  supply("hidpp_battery_0", "Battery", nullptr, "Device");
  EXPECT_FALSE(platform_->power_state().on_battery) << "a mouse battery is not the system's";
  supply("BAT0", "Battery", nullptr, nullptr);
  supply("AC", "Mains", "0", nullptr);
  EXPECT_TRUE(platform_->power_state().on_battery);
  std::ofstream(dir_ / "power" / "AC" / "online") << "1\n";
  EXPECT_FALSE(platform_->power_state().on_battery);
}

}  // namespace
}  // namespace nivora::platform::x11
