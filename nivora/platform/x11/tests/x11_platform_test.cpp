// Against a real X server with a window manager (the test command runs one).
// GoogleTest first: Xlib defines macros (None, Bool, Status) that clash with it.
#include <gtest/gtest.h>

#include "nivora/app/layer_window.h"
#include "nivora/platform/x11/x11_platform.h"
#include "xsettings_builder.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/extensions/shape.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "nivora/log.h"
#include "nivora/platform/x11/property_decode.h"
#include "nivora/platform/x11/window_scan.h"

// posix_spawnp passes this process's environment to each child. A variable changed with setenv,
// such as the system bus address, therefore reaches the children started afterwards.
extern char** environ;

namespace nivora::platform::x11 {
namespace {

// Another program for the length of one test: the hostile neighbour, a compositor,
// a bus, a stand-in for logind.
class Child {
public:
  // argv points into program and args, which stay alive for the whole call; argv[0] is the program
  // name. On a spawn failure pid_ is set to -1, so running() is false and stop() does nothing.
  Child(std::string program, std::vector<std::string> args) {
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~Child() { stop(); }
  bool running() const { return pid_ > 0; }
  void signal(int number) const { kill(pid_, number); }
  // SIGTERM, then a blocking waitpid that reaps the child before the test goes on. Resetting pid_
  // makes a second stop(), including the destructor's, a no-op.
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

private:
  pid_t pid_ = -1;
};

// Runs the HOSTILE_X_CLIENT program; its first argument picks what it does in each test.
Child hostile_client(std::vector<std::string> args) { return Child(HOSTILE_X_CLIENT, std::move(args)); }

// Returns an empty string when the window has no name or XFetchName fails. Xlib's copy of the name
// is freed either way.
std::string title_of(Display* d, Window w) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(d, w, &name) && name != nullptr) title = name;
  if (name != nullptr) XFree(name);
  return title;
}

class X11PlatformTest : public ::testing::Test {
protected:
  // The temporary directory is named after the process id. It holds the autostart entry and the
  // power supplies the platform reads, and power starts empty, so no supplies exist. The Exec path
  // has spaces, quotes and a backslash to exercise escaping.
  void SetUp() override {
    auto connection = Connection::open();
    if (!connection.ok()) GTEST_SKIP() << "no X server: " << connection.error();
    x_ = std::move(connection).value();
    dir_ = std::filesystem::temp_directory_path() / ("nivora-x11-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_ / "power");
    platform_ = std::make_unique<X11Platform>(
        *x_, X11PlatformOptions{dir_ / "autostart" / "nivora-app.desktop", "/opt/My \"App\"/a\\b/nivora", dir_ / "power"});
  }
  // Runs after a skip too: windows_ is then empty, so only the guarded XSync touches x_.
  // remove_all takes an error_code so a failure to clean up does not throw.
  void TearDown() override {
    for (Window w : windows_) XDestroyWindow(x_->display(), w);
    if (x_) XSync(x_->display(), False);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A top-level window the window manager manages; waits until it is framed and listed.
  Window open_window(int x, int y, unsigned w, unsigned h, bool own_pid = false,
                     const std::vector<unsigned long>& dock_strut = {}) {
    // USPosition|PPosition ask the window manager to keep the requested position instead of
    // placing the window itself.
    Display* d = x_->display();
    Window window = XCreateSimpleWindow(d, x_->root(), x, y, w, h, 0, 0, 0xffffff);
    XSizeHints hints{};
    hints.flags = USPosition | PPosition;
    hints.x = x;
    hints.y = y;
    XSetWMNormalHints(d, window, &hints);
    // _NET_WM_PID set to this process lets the scan recognise the window as the test's own.
    if (own_pid) {
      const unsigned long pid = static_cast<unsigned long>(getpid());
      XChangeProperty(d, window, x_->atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&pid), 1);
    }
    // A dock with a _NET_WM_STRUT_PARTIAL of twelve cardinals, per EWMH: left, right, top, bottom,
    // then start/end pairs. For example, bottom 40 with bottom_start_x 0 and bottom_end_x width−1
    // reserves a 40-pixel band along the whole bottom edge.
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
    // Polls for up to 200 × 10 ms = 2 s until the manager lists the window. It returns even if the
    // window never appears; the test's own expectations then fail.
    for (int i = 0; i < 200; ++i) {
      XSync(d, False);
      const auto list = x_->cardinals(x_->root(), x_->atom("_NET_CLIENT_LIST"), XA_WINDOW);
      if (std::find(list.begin(), list.end(), window) != list.end()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the manager place it
    return window;
  }

  // Shows the server's events to the platform, as the event loop does, until `done`
  // holds; false after `seconds`.
  template <typename Done>
  bool pump_until(Done done, double seconds = 10.0) {
    // Reads events the way the event loop does: XSync makes the server's pending events arrive,
    // each is handed to observe(), and done is checked every 50 ms.
    Display* d = x_->display();
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      XSync(d, False);
      while (XPending(d) > 0) {
        XEvent event{};
        XNextEvent(d, &event);
        x_->observe(event);
      }
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Uses EXPECT, since ASSERT cannot return a value from a non-void function. A null result lets
  // the caller stop with ASSERT_TRUE(layer).
  std::unique_ptr<app::LayerWindow> make_layer() {
    const auto monitors = platform_->monitors();
    auto created = platform_->create_window(app::layer_window_attributes_for(monitors.front()));
    EXPECT_TRUE(created.ok()) << (created.ok() ? "" : created.error());
    if (!created.ok()) return nullptr;
    std::unique_ptr<app::LayerWindow> layer = std::move(created).value();
    EXPECT_TRUE(platform_->prepare_layer_window(*layer, monitors.front()).ok());
    XSync(x_->display(), False);
    return layer;
  }

  // The pointer points into list and is valid only while that vector lives unchanged.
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

  // The strut 0,0,0,40 … 0,width−1 reserves the bottom 40 pixels across the full width. The
  // taskbar is expected at y = rect.y + rect.h − 40, 40 high and rect.w wide.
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
  // The strut reserves a top band 30 high over x 0..399. Its window type is a dock, which the scan
  // must leave out.
  const Window dock = open_window(0, 0, 400, 30, false, {0, 0, 30, 0, 0, 0, 0, 0, 0, 399, 0, 0});

  const auto list = platform_->desktop_windows();
  const app::DesktopWindow* b = find(list, back);
  const app::DesktopWindow* f = find(list, front);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(f, nullptr);
  // The list runs front to back, so the window opened later sits at a lower index.
  EXPECT_LT(f - list.data(), b - list.data()) << "the later window is in front";
  // The frame includes the manager's decorations, so it is at least the client's size.
  EXPECT_GE(b->w, 300);
  EXPECT_GE(b->h, 200);
  const app::DesktopWindow* t = find(list, tiny);
  // 12 pixels wide plus the manager's frame is still under 40. If the window is listed at all, it
  // must be at least 40 wide.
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
  auto created = platform_->create_window(app::layer_window_attributes_for(monitors.front()));
  ASSERT_TRUE(created.ok()) << created.error();
  auto layer = std::move(created).value();
  EXPECT_TRUE(platform_->prepare_layer_window(*layer, monitors.front()).ok());
  Display* d = x_->display();
  XSync(d, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  // (450, 400) lies inside below, which spans 300..700 by 300..600. The layer covers the monitor,
  // so the pointer is over both.
  XWarpPointer(d, None, x_->root(), 0, 0, 0, 0, 450, 400);
  XSync(d, False);
  Window root = 0;
  Window child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  ASSERT_TRUE(XQueryPointer(d, x_->root(), &root, &child, &rx, &ry, &wx, &wy, &mask));
  // child is the root's child under the pointer: the window below or its frame, never the layer.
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
  EXPECT_TRUE(platform_->set_start_at_login(true).ok());
  EXPECT_TRUE(platform_->start_at_login_enabled());
  std::ifstream in(dir_ / "autostart" / "nivora-app.desktop");
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // In the file a quote is \\" and a backslash four backslashes: the value is an escaped
  // string holding the quoted argument.
  EXPECT_NE(text.find(R"(Exec="/opt/My \\"App\\"/a\\\\b/nivora")" "\n"), std::string::npos) << text;
  EXPECT_TRUE(platform_->set_start_at_login(false).ok());
  EXPECT_FALSE(platform_->start_at_login_enabled());
  // Turning it off when the entry is already gone still succeeds.
  EXPECT_TRUE(platform_->set_start_at_login(false).ok()) << "removing a missing entry is no error";
}

TEST_F(X11PlatformTest, PowerFollowsTheSystemSupplies) {
  // Builds a supply directory with a type file and, when given, online and scope files. A null
  // online or scope leaves that file absent.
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
  // BAT0 has no scope file, so unlike the device battery it counts as the system's; with AC
  // offline the system is on battery.
  supply("BAT0", "Battery", nullptr, nullptr);
  supply("AC", "Mains", "0", nullptr);
  EXPECT_TRUE(platform_->power_state().on_battery);
  // Rewriting online to 1 flips the answer on the next call, with nothing else done.
  std::ofstream(dir_ / "power" / "AC" / "online") << "1\n";
  EXPECT_FALSE(platform_->power_state().on_battery);
}

TEST_F(X11PlatformTest, MalformedPropertiesCostOnlyTheirOwnValue) {
  // Collects the log lines written during the test; they are checked at the end for repeats.
  log::Capture capture;
  Child hostile = hostile_client({"properties", "30"});
  ASSERT_TRUE(hostile.running());
  Display* d = x_->display();
  const double root_w = DisplayWidth(d, x_->screen());
  const double root_h = DisplayHeight(d, x_->screen());
  // Until the manager has listed every case (and the settings have gone round once).
  std::vector<app::DesktopWindow> list;
  // Waits at least 31 rounds (about 3 s) so the settings change at least once. It stops once nine
  // windows are listed, and after 10 s at most.
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    list = platform_->desktop_windows();
    if (i >= 30 && list.size() >= 9) break;
  }
  std::set<std::string> titles;
  for (const app::DesktopWindow& w : list) {
    titles.insert(title_of(d, static_cast<Window>(w.handle)));
    // Every scanned rectangle is finite and within one root size beyond the screen on every side,
    // whatever the properties held.
    EXPECT_TRUE(std::isfinite(w.x) && std::isfinite(w.y) && std::isfinite(w.w) && std::isfinite(w.h));
    EXPECT_GE(w.x, -root_w);
    EXPECT_GE(w.y, -root_h);
    EXPECT_LE(w.x + w.w, 2 * root_w) << title_of(d, static_cast<Window>(w.handle));
    EXPECT_LE(w.y + w.h, 2 * root_h) << title_of(d, static_cast<Window>(w.handle));
  }
  // Garbage in one property loses that value, not the window.
  for (const char* kept : {"frame right 0xFFFFFFFF", "frame right and bottom 0x7FFFFFFF", "frame of three items",
                           "frame in 8-bit format", "frame of type STRING", "state of type CARDINAL in 16-bit format",
                           "window type of type INTEGER", "pid of type STRING", "desktop 0xFFFFFFFF (every desktop)"}) {
    EXPECT_TRUE(titles.count(kept)) << kept;
  }
  EXPECT_FALSE(titles.count("desktop 12345")) << "a window on a desktop that is not shown";
  EXPECT_FALSE(titles.count("shadow wider than the window")) << "nothing left of it";

  // Six rounds of 500 ms span about three changes of the settings. The scale stays within
  // [MIN_SCALE, MAX_SCALE], and any taskbar stays inside its monitor.
  for (int round = 0; round < 6; ++round) {  // the settings change every second
    for (const app::MonitorInfo& m : platform_->monitors()) {
      EXPECT_GE(m.scale, MIN_SCALE);
      EXPECT_LE(m.scale, MAX_SCALE);
      if (!m.taskbar_present) continue;
      EXPECT_GE(m.taskbar.x, m.rect.x);
      EXPECT_GE(m.taskbar.y, m.rect.y);
      EXPECT_LE(m.taskbar.x + m.taskbar.w, m.rect.x + m.rect.w);
      EXPECT_LE(m.taskbar.y + m.taskbar.h, m.rect.y + m.rect.h);
    }
    platform_->desktop_windows();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  // However often the same garbage is met, it is mentioned once.
  std::set<std::string> noted;
  // Only lines containing the marker word are compared. Each such line may appear once, and at
  // least one must appear.
  for (const std::string& line : capture.lines()) {
    if (line.find("ignorado") == std::string::npos) continue;
    EXPECT_TRUE(noted.insert(line).second) << "logged twice: " << line;
  }
  EXPECT_FALSE(noted.empty());
}

TEST_F(X11PlatformTest, WindowsClosingDuringTheScanAreSkipped) {
  Child hostile = hostile_client({"race", "8"});
  ASSERT_TRUE(hostile.running());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  int scans = 0;
  while (std::chrono::steady_clock::now() < until) {
    // Windows closing under the scan must neither end it nor yield windows smaller than
    // MIN_WINDOW_SIZE on either side.
    for (const app::DesktopWindow& w : platform_->desktop_windows()) {
      EXPECT_GE(w.w, MIN_WINDOW_SIZE);
      EXPECT_GE(w.h, MIN_WINDOW_SIZE);
    }
    if (scans % 20 == 0) {
      EXPECT_FALSE(platform_->monitors().empty());
    }
    ++scans;
  }
  EXPECT_GT(scans, 0);
  // Errors from windows that vanish during a scan must not cost the connection.
  EXPECT_FALSE(x_->lost());
}

TEST_F(X11PlatformTest, AFloodOfWindowsIsCutToTheFrontMost) {
  Child hostile = hostile_client({"flood", "2000", "60"});
  ASSERT_TRUE(hostile.running());
  std::vector<app::DesktopWindow> list;
  // Polls for up to 30 s until the scan returns at least a third of MAX_SCANNED_WINDOWS.
  for (int i = 0; i < 300 && list.size() < MAX_SCANNED_WINDOWS / 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    list = platform_->desktop_windows();
  }
  // The front-most part of the list, of which a third is on the screen.
  EXPECT_GE(list.size(), MAX_SCANNED_WINDOWS / 3);
  // The list is cut at MAX_SCANNED_WINDOWS before windows off screen are dropped, so at most a
  // third of the cap (plus one) remains.
  EXPECT_LE(list.size(), MAX_SCANNED_WINDOWS / 3 + 1);
  for (const app::DesktopWindow& w : list) EXPECT_GT(w.x + w.w, 0) << "windows off the screen are left out";
}

TEST_F(X11PlatformTest, AStackingListLongerThanAnyOneReadStillGivesItsFrontMostWindows) {
  // More entries than a property is read at once (65 536): the front of the list is
  // at its end, and only its front-most entries are windows on the screen.
  Child hostile = hostile_client({"stacking", "70000", "120"});
  ASSERT_TRUE(hostile.running());
  std::vector<app::DesktopWindow> list;
  for (int i = 0; i < 600 && list.size() < MAX_SCANNED_WINDOWS; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    list = platform_->desktop_windows();
  }
  // Only the front-most entries are on screen, so a full MAX_SCANNED_WINDOWS means the scan
  // reached the far end of the 70 000 entries.
  EXPECT_EQ(list.size(), MAX_SCANNED_WINDOWS);
}

std::vector<Window> root_children_bottom_to_top(Display* d, Window root) {
  Window root_return = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<Window> list;
  // XQueryTree lists children bottom to top, so a larger index means higher in the stack. An empty
  // vector means the query failed.
  if (XQueryTree(d, root, &root_return, &parent, &children, &count) && children != nullptr) {
    list.assign(children, children + count);
    XFree(children);
  }
  return list;
}

// Walks up the parents until the next step would be the root. It returns the root's direct child,
// the manager's frame for a reparented window or the window itself. It also stops on a failed
// query or a zero parent.
Window frame_of(Display* d, Window w) {
  for (;;) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return w;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
}

TEST_F(X11PlatformTest, AScreenSizeChangeMovesTheMonitorAndItsTaskbar) {
  Display* d = x_->display();
  const int width = DisplayWidth(d, x_->screen());
  const int height = DisplayHeight(d, x_->screen());
  // A bottom dock 40 high across the current width; its strut keeps the old width after the mode
  // change.
  open_window(0, height - 40, static_cast<unsigned>(width), 40, false,
              {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint32_t>(width - 1)});
  ASSERT_TRUE(platform_->monitors().front().taskbar_present);
  const std::string output = platform_->monitors().front().name;
  // A smaller mode on the virtual screen's one output, as a resolution change.
  if (std::system(("xrandr --newmode nivora-test 83.50 1280 1352 1480 1680 800 803 809 831 -hsync +vsync && "
                   "xrandr --addmode " + output + " nivora-test && xrandr --output " + output + " --mode nivora-test")
                      .c_str()) != 0) {
    GTEST_SKIP() << "this X server cannot change its mode";
  }
  // Xlib's screen size changes only through the events that observe() is shown.
  const bool followed = pump_until([&] { return DisplayWidth(d, x_->screen()) == 1280; });
  const auto monitors = platform_->monitors();
  // Restores the original mode before any ASSERT below can return early, so a failed check does
  // not leave the screen at 1280×800.
  const std::string restore = "xrandr --output " + output + " --mode " + std::to_string(width) + "x" +
                              std::to_string(height) + "; xrandr --delmode " + output + " nivora-test; "
                              "xrandr --rmmode nivora-test";
  EXPECT_EQ(std::system(restore.c_str()), 0);
  pump_until([&] { return DisplayWidth(d, x_->screen()) == width; });
  ASSERT_TRUE(followed) << "the screen size seen by Xlib follows the change";
  EXPECT_DOUBLE_EQ(monitors.front().rect.w, 1280);
  EXPECT_DOUBLE_EQ(monitors.front().rect.h, 800);
  // The panel's strut still names the old width; it is cut to the new screen.
  ASSERT_TRUE(monitors.front().taskbar_present);
  // 760 = 800 − 40. The strut still spans the old width, and the taskbar is cut to 1280.
  EXPECT_DOUBLE_EQ(monitors.front().taskbar.y, 760);
  EXPECT_DOUBLE_EQ(monitors.front().taskbar.w, 1280);
}

TEST_F(X11PlatformTest, TheScaleFollowsTheSettingsDaemonsDpi) {
  const double resources_scale = platform_->monitors().front().scale;
  // The settings daemon, on a connection of its own.
  Display* daemon = XOpenDisplay(nullptr);
  ASSERT_NE(daemon, nullptr);
  const Window owner = XCreateSimpleWindow(daemon, DefaultRootWindow(daemon), 0, 0, 1, 1, 0, 0, 0);
  // The XSETTINGS selection is per screen, _XSETTINGS_S followed by the screen number. Owning it
  // is how a settings daemon announces itself.
  const Atom selection = XInternAtom(daemon, ("_XSETTINGS_S" + std::to_string(x_->screen())).c_str(), False);
  const Atom settings = XInternAtom(daemon, "_XSETTINGS_SETTINGS", False);
  auto publish = [&](const std::vector<std::uint8_t>& bytes) {
    XChangeProperty(daemon, owner, settings, settings, 8, PropModeReplace, bytes.data(), static_cast<int>(bytes.size()));
    XSync(daemon, False);
  };
  // Xft/DPI is published in 1024ths of a DPI. The value is written before the selection is taken,
  // so it is already there when the owner is found. 192/96 gives a scale of 2.0.
  publish(Settings(false).integer("Xft/DPI", 192 * 1024).bytes());
  XSetSelectionOwner(daemon, selection, owner, CurrentTime);
  XSync(daemon, False);
  auto scale = [&] { return platform_->monitors().front().scale; };
  // Read straight after publishing, with no events pumped.
  EXPECT_DOUBLE_EQ(scale(), 2.0);

  // A change is an event the layers follow (the platform's observer says so), and the
  // new value is read.
  publish(Settings(true).integer("Xft/DPI", 144 * 1024).bytes());
  bool followed = false;
  for (int i = 0; i < 100 && !followed; ++i) {
    XSync(x_->display(), False);
    while (XPending(x_->display()) > 0) {
      XEvent event{};
      XNextEvent(x_->display(), &event);
      followed = x_->observe(event) || followed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(followed) << "no layout change for the settings change";
  EXPECT_DOUBLE_EQ(scale(), 1.5);

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    double scale;
  };
  std::vector<std::uint8_t> truncated = Settings(false).integer("Xft/DPI", 192 * 1024).bytes();
  // Dropping the last two bytes leaves a settings block too short for its own content.
  truncated.resize(truncated.size() - 2);
  // An enormous DPI is clamped to MAX_SCALE. The daemon's −1, or a block that cannot be read,
  // falls back to the scale the platform had before the daemon appeared.
  const std::vector<Case> cases = {
      {"huge", Settings(false).integer("Xft/DPI", 0x7FFFFFFF).bytes(), MAX_SCALE},
      {"the daemon's default", Settings(false).integer("Xft/DPI", -1).bytes(), resources_scale},
      {"truncated", truncated, resources_scale},
  };
  for (const Case& c : cases) {
    publish(c.bytes);
    EXPECT_DOUBLE_EQ(scale(), c.scale) << c.name;
  }
  XDestroyWindow(daemon, owner);
  XCloseDisplay(daemon);
  // Once the owner window and its connection are gone, the daemon's value no longer applies.
  EXPECT_DOUBLE_EQ(scale(), resources_scale) << "the daemon has gone";
}

TEST_F(X11PlatformTest, LayersAppearWhenACompositorStartsAndGoWhenItEnds) {
  if (x_->compositor_running()) GTEST_SKIP() << "a compositor is already running";
  // A platform made now sees no compositor.
  platform_ = std::make_unique<X11Platform>(*x_, X11PlatformOptions{dir_ / "a.desktop", "nivora", dir_ / "power"});
  auto layer = make_layer();
  ASSERT_TRUE(layer);
  Display* d = x_->display();
  // The number of rectangles in the layer's bounding shape; zero means the layer shows nothing.
  auto shown_rectangles = [&] {
    int count = 0;
    int ordering = 0;
    XRectangle* rectangles = XShapeGetRectangles(d, static_cast<Window>(layer->id()), ShapeBounding, &count, &ordering);
    if (rectangles != nullptr) XFree(rectangles);
    return count;
  };
  EXPECT_EQ(shown_rectangles(), 0) << "nothing shows without a compositor";
  EXPECT_TRUE(platform_->power_state().layers_unseen) << "and nothing is drawn";

  Child compositor("xcompmgr", {});
  ASSERT_TRUE(compositor.running());
  EXPECT_TRUE(pump_until([&] { return shown_rectangles() > 0; })) << "the layer shows once a compositor runs";
  EXPECT_FALSE(platform_->power_state().layers_unseen);

  // Stopping waits for xcompmgr to exit, so the change is already under way when pumping starts.
  compositor.stop();
  EXPECT_TRUE(pump_until([&] { return shown_rectangles() == 0; })) << "and hides when it ends";
  EXPECT_TRUE(platform_->power_state().layers_unseen);
}

TEST_F(X11PlatformTest, OtherProgramsPopupsStayAboveTheLayerAfterARestack) {
  Display* d = x_->display();
  const Window below = open_window(100, 100, 400, 300);
  auto layer = make_layer();
  ASSERT_TRUE(layer);
  // The first restack places the layer; the popup and the raised window then change the stack
  // under it.
  platform_->restack_layers();
  // A menu of another program: override-redirect, mapped above everything.
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  const Window popup = XCreateWindow(d, x_->root(), 150, 150, 120, 200, 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect, &attributes);
  windows_.push_back(popup);
  XMapRaised(d, popup);
  // A window raised by the manager changes the stacking; the layers follow.
  const Window raised = open_window(300, 200, 400, 300);
  XRaiseWindow(d, raised);
  XSync(d, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  platform_->restack_layers();
  XSync(d, False);

  const auto order = root_children_bottom_to_top(d, x_->root());
  auto position = [&](Window w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
  const auto layer_at = position(static_cast<Window>(layer->id()));
  // Positions compare frames, since the manager reparents each client into a frame that is the
  // root's child.
  EXPECT_GT(layer_at, position(frame_of(d, raised))) << "above the topmost managed window";
  EXPECT_GT(layer_at, position(frame_of(d, below)));
  EXPECT_LT(layer_at, position(popup)) << "below the other program's popup";
}

// Another program's menu: override-redirect, mapped above everything.
Window show_popup(Display* d, Window root, std::vector<Window>& windows) {
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  const Window popup = XCreateWindow(d, root, 150, 150, 120, 200, 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect, &attributes);
  windows.push_back(popup);
  XMapRaised(d, popup);
  XSync(d, False);
  return popup;
}

TEST_F(X11PlatformTest, TheLayerStaysAboveEveryNormalWindowWhateverTheManagerRestacks) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  Display* d = x_->display();
  const std::vector<Window> normal = {open_window(100, 100, 300, 200), open_window(200, 150, 300, 200),
                                      open_window(300, 200, 300, 200)};
  auto layer = make_layer();
  ASSERT_TRUE(layer);
  const Window popup = show_popup(d, x_->root(), windows_);
  const auto layer_window = static_cast<Window>(layer->id());
  auto order = [&] { return root_children_bottom_to_top(d, x_->root()); };
  auto position = [](const std::vector<Window>& list, Window w) {
    return std::find(list.begin(), list.end(), w) - list.begin();
  };
  // position returns the list's size for a window not found. A missing popup therefore counts as
  // above the layer.
  auto in_place = [&](const std::vector<Window>& list) {
    const auto layer_at = position(list, layer_window);
    for (Window w : normal) {
      if (position(list, frame_of(d, w)) > layer_at) return false;
    }
    return layer_at < position(list, popup);
  };
  ASSERT_TRUE(pump_until([&] { return in_place(order()); })) << "once made";
  // Only the server's events reach the platform here, as in the event loop: no scan
  // restacks in between, and re-raising the topmost window or lowering the bottom-most
  // changes no client list.
  auto topmost_of_normal = [&](const std::vector<Window>& list, bool top) {
    // Returns the frame highest in the list when top is true and the lowest when false. The
    // comparison must equal top for a frame to replace the current one.
    Window found = 0;
    for (Window w : normal) {
      const Window frame = frame_of(d, w);
      if (found == 0 || (position(list, frame) > position(list, found)) == top) found = frame;
    }
    return found;
  };
  for (int round = 0; round < 2; ++round) {
    for (Window w : normal) {
      // Each window is raised twice. The second raise leaves the client lists as they were, so the
      // layer must follow from the stacking events alone.
      for (int again = 0; again < 2; ++again) {
        ASSERT_EQ(std::system(("xdotool windowraise " + std::to_string(w)).c_str()), 0);
        EXPECT_TRUE(pump_until([&] {
          const auto list = order();
          return topmost_of_normal(list, true) == frame_of(d, w) && in_place(list);
        })) << "raise " << again + 1 << " of window " << w;
      }
      // Lowering the bottom-most window once more is the other move that changes no client list.
      XLowerWindow(d, w);
      XSync(d, False);
      EXPECT_TRUE(pump_until([&] {
        const auto list = order();
        return topmost_of_normal(list, false) == frame_of(d, w) && in_place(list);
      })) << "lowering window " << w;
    }
  }
}

TEST_F(X11PlatformTest, WithoutManagedWindowsTheLayerNeverGoesAboveAnotherProgramsPopup) {
  Display* d = x_->display();
  const Window window = open_window(100, 100, 300, 200);
  auto layer = make_layer();
  ASSERT_TRUE(layer);
  const Window popup = show_popup(d, x_->root(), windows_);
  // The last window closes: the manager's list is empty.
  XDestroyWindow(d, window);
  windows_.erase(std::find(windows_.begin(), windows_.end(), window));
  ASSERT_TRUE(pump_until([&] {
    return x_->cardinals(x_->root(), x_->atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW).empty();
  }));
  platform_->restack_layers();
  // A layer made now (a monitor added) starts below the popup too.
  auto second = make_layer();
  ASSERT_TRUE(second);
  platform_->restack_layers();
  // Always false, so this just passes half a second of events to the platform.
  pump_until([] { return false; }, 0.5);
  const auto order = root_children_bottom_to_top(d, x_->root());
  auto position = [&](Window w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
  EXPECT_LT(position(static_cast<Window>(layer->id())), position(popup));
  EXPECT_LT(position(static_cast<Window>(second->id())), position(popup));
}

TEST_F(X11PlatformTest, XscreensaversStatusOnTheRootBlanksAndLocks) {
  // Captured at info level, so the platform's lines about changes are counted at the end.
  log::Capture capture(log::Filter::parse("info"));
  Display* d = x_->display();
  const Atom status = x_->atom("_SCREENSAVER_STATUS");
  // Its daemon's window, by which its tools (and the platform) know that it runs.
  const Window daemon = XCreateSimpleWindow(d, x_->root(), 0, 0, 1, 1, 0, 0, 0);
  windows_.push_back(daemon);
  const char version[] = "6.06";
  // Four bytes of the version string, without a terminator. The daemon window carrying this
  // property is what marks xscreensaver as running.
  XChangeProperty(d, daemon, x_->atom("_SCREENSAVER_VERSION"), XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(version), 4);
  // As xscreensaver publishes it: the state, the time it began, the hack per screen.
  auto publish = [&](Atom type, unsigned long state) {
    // Three 32-bit items: the state atom, the time the state began and the hack on the screen.
    const unsigned long items[] = {state, 1700000000, 3};
    XChangeProperty(d, x_->root(), status, type, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(items), 3);
    XSync(d, False);
  };
  struct Case {
    const char* name;
    Atom type;
    unsigned long state;
    bool locked;
  };
  // Only BLANK and LOCK with type INTEGER count as locked. Another state atom, or the same LOCK
  // under STRING, counts as not locked.
  const Case cases[] = {
      {"showing", XA_INTEGER, 0, false},
      {"blanked", XA_INTEGER, x_->atom("BLANK"), true},
      {"locked", XA_INTEGER, x_->atom("LOCK"), true},
      {"back", XA_INTEGER, 0, false},
      {"locked again", XA_INTEGER, x_->atom("LOCK"), true},
      {"an unknown state", XA_INTEGER, x_->atom("WM_NAME"), false},
      {"another type", XA_STRING, x_->atom("LOCK"), false},
  };
  for (const Case& c : cases) {
    publish(c.type, c.state);
    // Each case is asked twice. The second answer must agree, and the log counts below show that
    // asking again writes no new line.
    EXPECT_EQ(platform_->power_state().session_locked, c.locked) << c.name;
    EXPECT_EQ(platform_->power_state().session_locked, c.locked) << c.name << ", asked again";
  }
  publish(XA_INTEGER, x_->atom("LOCK"));
  ASSERT_TRUE(platform_->power_state().session_locked);
  // Killed while locked: its last state stays on the root.
  XDestroyWindow(d, daemon);
  windows_.pop_back();
  XSync(d, False);
  EXPECT_FALSE(platform_->power_state().session_locked) << "xscreensaver gone, its status left behind";
  XDeleteProperty(d, x_->root(), status);
  XSync(d, False);
  EXPECT_FALSE(platform_->power_state().session_locked) << "and its status removed";
  const auto lines = capture.lines();
  auto count = [&](const char* text) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  // Traced through the changes: one blank; locks at "locked", "locked again" and the final LOCK; a
  // return at "back", "an unknown state" and the daemon's end. Deleting the property changes
  // nothing, so it adds no line.
  EXPECT_EQ(count("ecrã apagado (xscreensaver)"), 1);
  EXPECT_EQ(count("ecrã bloqueado (xscreensaver)"), 3);
  EXPECT_EQ(count("ecrã de volta (xscreensaver)"), 3) << "one line per change, not per question";
}

TEST_F(X11PlatformTest, XscreensaversBlankingAndLockingStopTheLayersBelowItsLockScreen) {
  if (std::system("command -v xscreensaver >/dev/null && command -v xscreensaver-command >/dev/null") != 0) {
    GTEST_SKIP() << "no xscreensaver";
  }
  // It refuses to run as root, so as root it runs as nobody, with its own copy of the
  // display's key.
  const auto home = dir_ / "saver-home";
  std::filesystem::create_directories(home);
  std::string as_user;
  if (geteuid() == 0) {
    // The copied key is owned by nobody after the chown, so xscreensaver can read the display's
    // authority.
    const auto key = dir_ / "saver-xauthority";
    const char* xauthority = std::getenv("XAUTHORITY");
    if (xauthority != nullptr) std::filesystem::copy_file(xauthority, key);
    ASSERT_EQ(std::system(("chown -R nobody " + dir_.string()).c_str()), 0);
    as_user = "setpriv --reuid=nobody --regid=nogroup --clear-groups env XAUTHORITY=" + key.string() + " ";
  }
  const std::string prefix = as_user + "env HOME=" + home.string() + " ";
  // exec replaces the shell with xscreensaver, so the pid Child holds is xscreensaver's and stop()
  // signals it directly.
  Child saver("sh", {"-c", "exec " + prefix + "xscreensaver -no-splash >/dev/null 2>&1"});
  ASSERT_TRUE(saver.running());
  auto command = [&](const char* what) {
    return std::system((prefix + "xscreensaver-command " + what + " >/dev/null").c_str()) == 0;
  };
  auto locked_within = [&](bool wanted) {
    return pump_until([&] { return platform_->power_state().session_locked == wanted; }, 30.0);
  };
  // Waits up to 30 s for xscreensaver to publish its status on the root.
  ASSERT_TRUE(pump_until(
      [&] { return !x_->cardinals(x_->root(), x_->atom("_SCREENSAVER_STATUS"), XA_INTEGER).empty(); }, 30.0))
      << "xscreensaver did not start";
  EXPECT_TRUE(locked_within(false));
  ASSERT_TRUE(command("-activate"));
  EXPECT_TRUE(locked_within(true)) << "blanking";
  ASSERT_TRUE(command("-deactivate"));
  EXPECT_TRUE(locked_within(false)) << "showing again";
  ASSERT_TRUE(command("-lock"));
  EXPECT_TRUE(locked_within(true)) << "locking";

  // A layer made (a monitor added) or restacked under the lock stays below it.
  auto layer = make_layer();
  ASSERT_TRUE(layer);
  platform_->restack_layers();
  pump_until([] { return false; }, 0.5);
  Display* d = x_->display();
  const auto order = root_children_bottom_to_top(d, x_->root());
  const auto layer_at = std::find(order.begin(), order.end(), static_cast<Window>(layer->id())) - order.begin();
  // Every viewable override-redirect window other than the layer, including xscreensaver's lock
  // window, must sit above the layer.
  for (auto it = order.begin(); it != order.end(); ++it) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, *it, &attributes) || !attributes.override_redirect ||
        attributes.map_state != IsViewable || *it == static_cast<Window>(layer->id())) {
      continue;
    }
    EXPECT_LT(layer_at, it - order.begin()) << "above the shown window " << title_of(d, *it);
  }
  saver.stop();
  EXPECT_TRUE(locked_within(false)) << "xscreensaver ended";
}

TEST_F(X11PlatformTest, TheSessionLockFollowsLogind) {
  const auto bus_socket = dir_ / "system_bus";
  // A private bus on its own socket. The loop waits up to 100 × 50 ms = 5 s for the socket to
  // appear.
  Child bus("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus_socket.string()});
  ASSERT_TRUE(bus.running());
  for (int i = 0; i < 100 && !std::filesystem::exists(bus_socket); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const char* previous = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  const std::string saved = previous != nullptr ? previous : "";
  // Set before FAKE_LOGIND and the new platform start, so both use this bus as the system bus.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + bus_socket.string()).c_str(), 1);
  Child logind(FAKE_LOGIND, {});
  ASSERT_TRUE(logind.running());
  platform_ = std::make_unique<X11Platform>(*x_, X11PlatformOptions{dir_ / "a.desktop", "nivora", dir_ / "power"});

  // Answers come through GLib's default context, which the event loop runs.
  auto locked_within = [&](bool wanted) {
    // Drains GLib's default context without blocking, as the event loop would. The replies are
    // delivered in those iterations.
    for (int i = 0; i < 100; ++i) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      if (platform_->power_state().session_locked == wanted) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // logind takes its name
  EXPECT_TRUE(locked_within(false));
  // Each SIGUSR1 flips the lock state, as the expectations below follow: locked, unlocked, locked.
  logind.signal(SIGUSR1);
  EXPECT_TRUE(locked_within(true)) << "locked";
  logind.signal(SIGUSR1);
  EXPECT_TRUE(locked_within(false)) << "unlocked again";
  logind.signal(SIGUSR1);
  EXPECT_TRUE(locked_within(true));
  // logind gone: the last answer stands and nothing waits for it.
  logind.stop();
  bus.stop();
  // With the bus gone, five questions must answer from the last known state, all within a second.
  const auto before = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(platform_->power_state().session_locked);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
  if (previous != nullptr) {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", saved.c_str(), 1);
  } else {
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
}

TEST_F(X11PlatformTest, WithoutLogindTheScreenSaverTellsTheLock) {
  int event_base = 0;
  int error_base = 0;
  if (!XScreenSaverQueryExtension(x_->display(), &event_base, &error_base)) {
    GTEST_SKIP() << "no MIT-SCREEN-SAVER on this server";
  }
  // A system bus that is not there.
  const char* previous = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  const std::string saved = previous != nullptr ? previous : "";
  // Points the system bus at a socket that does not exist, so the platform made next has no
  // logind.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir_ / "no_bus").string()).c_str(), 1);
  platform_ = std::make_unique<X11Platform>(*x_, X11PlatformOptions{dir_ / "a.desktop", "nivora", dir_ / "power"});
  Display* d = x_->display();
  auto saver = [&](int mode) {
    XForceScreenSaver(d, mode);
    XSync(d, False);
  };
  EXPECT_FALSE(platform_->power_state().session_locked);
  // Forces the MIT-SCREEN-SAVER state. Without logind, an active saver is read as a locked
  // session, and a reset saver as unlocked.
  saver(ScreenSaverActive);
  EXPECT_TRUE(platform_->power_state().session_locked) << "the screen saver (or a locker) is on";
  saver(ScreenSaverReset);
  EXPECT_FALSE(platform_->power_state().session_locked) << "and off again";
  if (previous != nullptr) {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", saved.c_str(), 1);
  } else {
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
}

}  // namespace
}  // namespace nivora::platform::x11
