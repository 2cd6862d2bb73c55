// GoogleTest first: Xlib defines macros (None, Bool, Status) that clash with it.
#include <gtest/gtest.h>

#include "nivora/platform/x11/x11_event_loop.h"

#include <glib-unix.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace nivora::platform::x11 {
namespace {

using namespace std::chrono_literals;

// Records what the loop delivers and ends it on a condition.
class Recorder final : public app::EventHandler {
public:
  // Counts how often the loop hands the handler its start; the first test expects exactly one call
  // for one run().
  void resumed(app::LoopControl&) override { ++resumed_count; }
  void window_event(const app::WindowEvent&, app::LoopControl&) override {}
  // Keeps events in arrival order. With stop_after_events at zero the size check never passes, so
  // events alone never end the loop.
  void user_event(app::UserEvent event, app::LoopControl& loop) override {
    events.push_back(std::move(event));
    if (stop_after_events && events.size() >= stop_after_events) loop.exit();
  }
  // Stamps each turn the loop gives the handler before it sleeps. on_tick then decides whether to
  // exit or to name the next wake-up instant.
  void about_to_wait(app::LoopControl& loop) override {
    ticks.push_back(std::chrono::steady_clock::now());
    if (on_tick) on_tick(loop);
  }

  int resumed_count = 0;
  std::size_t stop_after_events = 0;
  std::vector<app::UserEvent> events;
  std::vector<app::Instant> ticks;
  // Empty by default, so a test that does not set it never asks the loop to wake at a deadline.
  std::function<void(app::LoopControl&)> on_tick;
};

class X11EventLoopTest : public ::testing::Test {
protected:
  // Skips rather than fails when no X server can be opened. The loop is built on the connection,
  // so x_ must outlive loop_. Member order gives this: loop_ is declared later and is destroyed
  // first.
  void SetUp() override {
    auto connection = Connection::open();
    if (!connection.ok()) GTEST_SKIP() << "no X server: " << connection.error();
    x_ = std::move(connection).value();
    auto created = X11EventLoop::create(*x_);
    ASSERT_TRUE(created.ok()) << created.error();
    loop_ = std::move(created).value();
  }
  std::unique_ptr<Connection> x_;
  std::unique_ptr<X11EventLoop> loop_;
};

TEST_F(X11EventLoopTest, EventsPostedFromAnotherThreadWakeTheLoopInOrder) {
  Recorder recorder;
  recorder.stop_after_events = 3;
  // The proxy is captured by value, so the thread holds its own handle. The 50 ms sleep lets run()
  // reach its sleep first, so the posts have to wake it.
  std::thread poster([proxy = loop_->proxy()] {
    std::this_thread::sleep_for(50ms);
    proxy->post(app::MenuCommand{"pause"});
    proxy->post(app::UpdateChecked{"0.2.0"});
    proxy->post(app::OpenMenu{});
  });
  EXPECT_TRUE(loop_->run(recorder).ok());  // sleeps without a deadline until the posts arrive
  poster.join();
  EXPECT_EQ(recorder.resumed_count, 1);
  // Three posts and stop_after_events of 3: the third event ends the loop, so exactly these three
  // are recorded, in posting order.
  ASSERT_EQ(recorder.events.size(), 3u);
  EXPECT_EQ(std::get<app::MenuCommand>(recorder.events[0]).id, "pause");
  EXPECT_EQ(*std::get<app::UpdateChecked>(recorder.events[1]).version, "0.2.0");
  EXPECT_TRUE(std::holds_alternative<app::OpenMenu>(recorder.events[2]));
}

TEST_F(X11EventLoopTest, GlibTimersAndDescriptorsRunInsideTheLoop) {
  // What the pointer menu's toolkit relies on: GLib's sources served on the main thread
  // while the loop sleeps without a deadline of its own; their wakes give the handler no
  // turn of its own. The second source to run posts the event that ends the loop.
  struct Seen {
    bool timer = false;
    bool descriptor = false;
    std::thread::id thread;
    std::shared_ptr<app::EventProxy> proxy;
    // Called from both GLib callbacks. Only in whichever runs second are both flags set, so the
    // sources post exactly one OpenMenu, and that event ends the loop.
    void ran() {
      thread = std::this_thread::get_id();
      if (timer && descriptor) proxy->post(app::OpenMenu{});
    }
  } seen;
  seen.proxy = loop_->proxy();
  // A 40 ms one-shot: returning G_SOURCE_REMOVE makes GLib drop the source after its single run.
  const guint timer = g_timeout_add(
      40,
      [](gpointer data) -> gboolean {
        static_cast<Seen*>(data)->timer = true;
        static_cast<Seen*>(data)->ran();
        return G_SOURCE_REMOVE;
      },
      &seen);
  int fds[2] = {-1, -1};
  ASSERT_EQ(::pipe(fds), 0);
  // The callback reads the one byte written, so the pipe is empty again, and then removes the
  // watch.
  const guint watch = g_unix_fd_add(
      fds[0], G_IO_IN,
      [](gint fd, GIOCondition, gpointer data) -> gboolean {
        char byte = 0;
        EXPECT_EQ(::read(fd, &byte, 1), 1);
        static_cast<Seen*>(data)->descriptor = true;
        static_cast<Seen*>(data)->ran();
        return G_SOURCE_REMOVE;
      },
      &seen);
  // Writes at 80 ms, after the 40 ms timer, so the descriptor watch normally runs second and posts
  // the ending event.
  std::thread writer([fd = fds[1]] {
    std::this_thread::sleep_for(80ms);
    EXPECT_EQ(::write(fd, "x", 1), 1);
  });
  // A watchdog wake-up so that a loop that never serves GLib still ends the test.
  std::atomic<bool> done{false};
  std::thread watchdog([proxy = loop_->proxy(), &done] {
    // Waits at most 100 × 50 ms = 5 s. Setting done after run() returns cuts this short, and the
    // post that follows comes after the loop has stopped running.
    for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(50ms);
    proxy->post(app::OpenMenu{});
  });
  Recorder recorder;
  recorder.stop_after_events = 1;  // no instant named: the loop sleeps until an event
  EXPECT_TRUE(loop_->run(recorder).ok());
  done = true;
  writer.join();
  watchdog.join();
  EXPECT_TRUE(seen.timer) << "the GLib timer never ran";
  EXPECT_TRUE(seen.descriptor) << "the GLib descriptor watch never ran";
  EXPECT_EQ(seen.thread, std::this_thread::get_id()) << "GLib's sources run on the loop's thread";
  // Exactly one tick means GLib's wakes did not call about_to_wait.
  EXPECT_EQ(recorder.ticks.size(), 1u) << "GLib's wakes gave the handler turns";
  // Sources that ran already removed themselves by returning G_SOURCE_REMOVE, and GLib warns about
  // an id that is gone. Any source that did not run must be removed before seen, whose address it
  // holds, leaves scope.
  if (!seen.timer) g_source_remove(timer);
  if (!seen.descriptor) g_source_remove(watch);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(X11EventLoopTest, TheLoopWakesAtItsDeadline) {
  Recorder recorder;
  // Each turn asks to be woken 30 ms after its own stamp. The fourth turn exits, leaving four
  // stamps and three intervals to check.
  recorder.on_tick = [&](app::LoopControl& loop) {
    if (recorder.ticks.size() == 4) return loop.exit();
    loop.wait_until(recorder.ticks.back() + 30ms);
  };
  EXPECT_TRUE(loop_->run(recorder).ok());
  ASSERT_EQ(recorder.ticks.size(), 4u);
  for (std::size_t i = 1; i < recorder.ticks.size(); ++i) {
    EXPECT_GE(recorder.ticks[i] - recorder.ticks[i - 1], 30ms) << "never before the deadline";
  }
}

TEST_F(X11EventLoopTest, PostingAfterTheLoopIsGoneDropsTheEvent) {
  auto proxy = loop_->proxy();
  // The proxy outlives the loop it came from; posting then reports failure instead of delivering.
  loop_.reset();
  EXPECT_FALSE(proxy->post(app::OpenMenu{}));
}

TEST_F(X11EventLoopTest, TheMenuShortcutReachesTheGrab) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
  int presses = 0;
  // grab owns the registration; the lambda counts the callback's runs into presses, which lives on
  // this stack frame.
  auto grab = loop_->register_menu_hotkey([&] { ++presses; });
  ASSERT_TRUE(grab.ok()) << grab.error();
  // The first grab is still held in grab, so a second registration must fail.
  EXPECT_FALSE(loop_->register_menu_hotkey([] {}).ok()) << "one grab at a time";
  Recorder recorder;
  std::thread typist([] {
    std::this_thread::sleep_for(100ms);
    // The exit status is ignored; whether the key arrived is judged by presses alone.
    [[maybe_unused]] int status = std::system("xdotool key ctrl+alt+super+k");
  });
  recorder.on_tick = [&](app::LoopControl& loop) {
    // The 400-tick cap bounds the wait to at least 4 s (400 × 10 ms) if the key never arrives.
    if (presses > 0 || recorder.ticks.size() > 400) return loop.exit();
    loop.wait_until(recorder.ticks.back() + 10ms);
  };
  EXPECT_TRUE(loop_->run(recorder).ok());
  typist.join();
  EXPECT_EQ(presses, 1);
  // Destroying the registration releases the grab, so the same shortcut can be registered again.
  grab.value().reset();
  EXPECT_TRUE(loop_->register_menu_hotkey([] {}).ok()) << "released with its registration";
}

}  // namespace
}  // namespace nivora::platform::x11
