// The icon in an XEmbed system tray, against a small tray manager played by the test on
// the same X server.
// Google Test before Xlib, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include "xembed/system_tray.h"
#include "test_tray_manager.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "nivora/log.h"

namespace nivora::tray::xembed {
namespace {

using namespace std::chrono_literals;
using nivora::tray::fakes::ICON_PX;
using nivora::tray::fakes::PANEL_COLOUR;
using nivora::tray::fakes::TestTrayManager;

// Time that moves only when the test says.
class ManualClock final : public app::Clock {
public:
  app::Instant now() const override { return now_; }
  void sleep_for(app::Duration duration) override { now_ += duration; }

private:
  app::Instant now_ = app::Instant{} + std::chrono::hours(1);
};

class XembedTrayTest : public testing::Test {
protected:
  void SetUp() override {
    probe_ = XOpenDisplay(nullptr);
    if (probe_ == nullptr) GTEST_SKIP() << "no X server";
    XSetErrorHandler(&TestTrayManager::ignore_errors);
  }
  void TearDown() override {
    tray_.reset();
    managers_.clear();
    if (probe_ != nullptr) XCloseDisplay(probe_);
  }

  TestTrayManager& add_manager(TestTrayManager::Options options = {}) {
    managers_.push_back(std::make_unique<TestTrayManager>(options));
    return *managers_.back();
  }

  void start_tray() {
    auto started = SystemTray::start(
        "Nivora App ✿", [this] { return wanted_.load(); }, [this] { ++clicks_; }, clock_);
    ASSERT_TRUE(started.ok()) << started.error();
    tray_ = std::move(started).value();
  }

  // Runs the main context (the program's loop does) and the managers until `done`.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      for (auto& manager : managers_) manager->serve();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(5ms);
    }
  }
  void pump_for(std::chrono::milliseconds time) { pump_until([] { return false; }, time); }

  bool exists(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(probe_, window, &attributes) != 0;
  }

  unsigned long pixel(Window window, int x, int y) {
    XImage* image = XGetImage(probe_, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0xdeadbeef;
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return value;
  }

  // The square the icon asks the tray for, in its size hints (0 before it asks).
  int asked_size(Window window) {
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(probe_, window, &hints, &supplied) == 0 || (hints.flags & PMinSize) == 0) return 0;
    return hints.min_width;
  }

  void click(Window window, unsigned button) {
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(probe_, window, DefaultRootWindow(probe_), ICON_PX / 2, ICON_PX / 2, &x, &y, &child);
    XTestFakeMotionEvent(probe_, DefaultScreen(probe_), x, y, CurrentTime);
    XTestFakeButtonEvent(probe_, button, True, CurrentTime);
    XTestFakeButtonEvent(probe_, button, False, CurrentTime);
    XSync(probe_, False);
  }

  Display* probe_ = nullptr;
  ManualClock clock_;
  std::vector<std::unique_ptr<TestTrayManager>> managers_;
  std::unique_ptr<SystemTray> tray_;
  std::atomic<bool> wanted_{true};
  std::atomic<int> clicks_{0};
};

TEST_F(XembedTrayTest, DocksIntoTheRunningManagerDrawsOverItsPanelAndOpensTheMenuOnClicks) {
  TestTrayManager& manager = add_manager();
  start_tray();
  ASSERT_TRUE(pump_until([&] { return tray_->docked() && manager.embedded != None; }));
  const Window icon = tray_->icon_window();
  EXPECT_EQ(manager.embedded, icon);
  EXPECT_EQ(manager.dock_requests, 1);

  XWindowAttributes attributes{};
  ASSERT_TRUE(pump_until([&] {
    XGetWindowAttributes(probe_, icon, &attributes);
    return attributes.map_state == IsViewable && pixel(icon, ICON_PX / 2, ICON_PX / 2 - 2) == 0xffffff;
  })) << "icon not shown at the manager's size";
  EXPECT_EQ(attributes.width, ICON_PX);
  EXPECT_EQ(attributes.depth, DefaultDepth(probe_, DefaultScreen(probe_)));
  // Outside the round badge the panel's own background shows.
  EXPECT_EQ(pixel(icon, 0, 0), PANEL_COLOUR);

  // The tooltip text is the window's name, in both forms.
  for (const Atom property : {XInternAtom(probe_, "_NET_WM_NAME", False), XA_WM_NAME}) {
    XTextProperty text{};
    ASSERT_TRUE(XGetTextProperty(probe_, icon, &text, property) != 0);
    char** list = nullptr;
    int count = 0;
    ASSERT_GE(Xutf8TextPropertyToTextList(probe_, &text, &list, &count), Success);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(list[0], "Nivora App ✿");
    XFreeStringList(list);
    XFree(text.value);
  }

  XRaiseWindow(probe_, manager.panel());
  for (const auto& [button, clicks] : {std::pair{Button1, 1}, {Button3, 2}, {Button2, 2}, {Button4, 2}}) {
    click(icon, button);
    pump_until([&] { return clicks_ == clicks + 1; }, 300ms);
    EXPECT_EQ(clicks_, clicks) << "after button " << button;
  }
}

TEST_F(XembedTrayTest, FollowsTheManagerAcrossRestartsWithoutLeavingAStrayWindow) {
  start_tray();
  pump_for(200ms);
  EXPECT_FALSE(tray_->docked());

  // A manager that starts later announces itself.
  auto* first = &add_manager();
  ASSERT_TRUE(pump_until([&] { return tray_->docked() && first->embedded != None; }));
  const Window old_icon = tray_->icon_window();

  // Quitting, it leaves our icon on the root window (its save-set): the icon goes away
  // rather than stand on the desktop.
  first->quit();
  ASSERT_TRUE(pump_until([&] { return !tray_->docked() && !exists(old_icon); }));

  TestTrayManager& second = add_manager();
  ASSERT_TRUE(pump_until([&] { return tray_->docked() && second.embedded != None; }));
  EXPECT_EQ(second.dock_requests, 1);
}

TEST_F(XembedTrayTest, UsesTheManagersArgbVisualWithTransparentCorners) {
  Visual* probe_visual = nullptr;
  XVisualInfo argb{};
  if (!XMatchVisualInfo(probe_, DefaultScreen(probe_), 32, TrueColor, &argb)) GTEST_SKIP() << "no 32-bit visual";
  probe_visual = argb.visual;
  ASSERT_NE(probe_visual, nullptr);
  TestTrayManager& manager = add_manager({.offer_argb = true});
  start_tray();
  ASSERT_TRUE(pump_until([&] { return tray_->docked() && manager.embedded != None; }));
  const Window icon = tray_->icon_window();
  XWindowAttributes attributes{};
  XGetWindowAttributes(probe_, icon, &attributes);
  EXPECT_EQ(attributes.depth, 32);
  ASSERT_TRUE(pump_until([&] { return pixel(icon, ICON_PX / 2, ICON_PX / 2 - 2) == 0xffffffff; }));
  EXPECT_EQ(pixel(icon, 0, 0) >> 24, 0u);
}

TEST_F(XembedTrayTest, StaysOutWhileTheItemIsShownElsewhereAndWithdrawsWhenItIs) {
  wanted_ = false;
  TestTrayManager& manager = add_manager();
  start_tray();
  pump_for(200ms);
  EXPECT_EQ(manager.dock_requests, 0);

  wanted_ = true;
  ASSERT_TRUE(pump_until([&] { return tray_->docked() && manager.embedded != None; }));
  wanted_ = false;
  ASSERT_TRUE(pump_until([&] { return !tray_->docked() && manager.embedded == None; }));
  EXPECT_EQ(tray_->icon_window(), static_cast<Window>(None));
}

TEST_F(XembedTrayTest, SurvivesManagersThatLieDieOrDropTheIcon) {
  start_tray();
  // An announcement of a window that does not exist.
  XEvent bogus{};
  bogus.xclient.type = ClientMessage;
  bogus.xclient.window = DefaultRootWindow(probe_);
  bogus.xclient.message_type = XInternAtom(probe_, "MANAGER", False);
  bogus.xclient.format = 32;
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(probe_));
  bogus.xclient.data.l[1] = static_cast<long>(XInternAtom(probe_, selection.c_str(), False));
  bogus.xclient.data.l[2] = 0x7fffff0;
  XSendEvent(probe_, DefaultRootWindow(probe_), False, StructureNotifyMask, &bogus);
  XSync(probe_, False);
  pump_for(100ms);
  EXPECT_FALSE(tray_->docked());

  // One that takes the request and dies before embedding.
  TestTrayManager& silent = add_manager({.embed = false});
  ASSERT_TRUE(pump_until([&] { return silent.dock_requests == 1; }));
  silent.quit();
  pump_for(100ms);
  EXPECT_FALSE(tray_->docked());

  // One that destroys the icon it embedded: no second request to it.
  TestTrayManager& hostile = add_manager();
  ASSERT_TRUE(pump_until([&] { return tray_->docked() && hostile.embedded != None; }));
  hostile.destroy_icon();
  ASSERT_TRUE(pump_until([&] { return !tray_->docked(); }));
  pump_for(200ms);
  EXPECT_EQ(hostile.dock_requests, 1);

  // The next manager gets the icon.
  TestTrayManager& good = add_manager();
  ASSERT_TRUE(pump_until([&] { return tray_->docked() && good.embedded != None; }));
}

TEST_F(XembedTrayTest, AnIconSizedBeyondTheLargestPictureIsDrawnOnceAndExposesOnlyShowIt) {
  TestTrayManager& manager = add_manager({.icon_px = 1025});
  start_tray();
  ASSERT_TRUE(pump_until([&] { return tray_->docked() && manager.embedded != None; }));
  const Window icon = tray_->icon_window();
  // Having taken the size, it asks for the largest square it asks any tray for.
  ASSERT_TRUE(pump_until([&] { return asked_size(icon) == MAX_ASKED_SIZE; }));
  const int drawn = tray_->pictures_drawn();

  // Exposes in a flood, and other sizes beyond the largest picture: nothing is drawn again.
  manager.expose_icon(250);
  manager.resize_icon(1026, 1026);
  manager.expose_icon(250);
  manager.resize_icon(4000, 1500);
  // A small size after them: once it is taken, everything before it has been handled.
  manager.resize_icon(fakes::ICON_PX, fakes::ICON_PX);
  ASSERT_TRUE(pump_until([&] { return asked_size(icon) == fakes::ICON_PX; }));
  EXPECT_EQ(tray_->pictures_drawn(), drawn + 1) << "only the small size is new";

  // Back to a size seen before: its picture was kept.
  manager.resize_icon(1025, 1025);
  ASSERT_TRUE(pump_until([&] { return asked_size(icon) == MAX_ASKED_SIZE; }));
  manager.expose_icon(50);
  manager.resize_icon(fakes::ICON_PX, fakes::ICON_PX);
  ASSERT_TRUE(pump_until([&] { return asked_size(icon) == fakes::ICON_PX; }));
  EXPECT_EQ(tray_->pictures_drawn(), drawn + 1);
  // And it is shown: the seed head's centre is white.
  EXPECT_TRUE(pump_until([&] { return pixel(icon, fakes::ICON_PX / 2, fakes::ICON_PX / 2 - 2) == 0xffffff; }));
}

TEST_F(XembedTrayTest, ATrayThatKeepsDroppingTheIconGetsAFewLogLinesNotOnePerDock) {
  log::Capture lines(log::Filter::parse("info"));
  const auto docking_lines = [&] {
    const auto all = lines.lines();
    return std::count_if(all.begin(), all.end(), [](const std::string& line) { return line.find("(XEmbed)") != std::string::npos; });
  };
  // A tray that quits as soon as it has the icon, and starts again.
  const auto one_dock = [&] {
    TestTrayManager& manager = add_manager();
    ASSERT_TRUE(pump_until([&] { return tray_->docked() && manager.embedded != None; }));
    manager.quit();
    managers_.clear();
    ASSERT_TRUE(pump_until([&] { return !tray_->docked(); }));
  };
  start_tray();
  one_dock();
  EXPECT_EQ(docking_lines(), 2) << "docked, then withdrawn";
  for (int dock = 0; dock < 20; ++dock) one_dock();
  const auto after_many = docking_lines();
  EXPECT_LT(after_many, 20);
  for (int dock = 0; dock < 20; ++dock) one_dock();
  EXPECT_EQ(docking_lines(), after_many) << "no more lines while the clock stands";

  // In time the news is written again, with what was left out counted.
  clock_.sleep_for(std::chrono::minutes(5));
  one_dock();
  EXPECT_GT(docking_lines(), after_many);
  EXPECT_TRUE(lines.contains("linhas semelhantes omitidas"));
}

}  // namespace
}  // namespace nivora::tray::xembed
