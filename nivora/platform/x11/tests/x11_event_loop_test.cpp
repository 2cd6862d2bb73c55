// GoogleTest first: Xlib defines macros (None, Bool, Status) that clash with it.
#include <gtest/gtest.h>

#include "nivora/platform/x11/x11_event_loop.h"

#include <cstdlib>
#include <thread>
#include <vector>

namespace nivora::platform::x11 {
namespace {

using namespace std::chrono_literals;

// Records what the loop delivers and ends it on a condition.
class Recorder final : public app::EventHandler {
public:
  void resumed(app::LoopControl&) override { ++resumed_count; }
  void window_event(const app::WindowEvent&, app::LoopControl&) override {}
  void user_event(app::UserEvent event, app::LoopControl& loop) override {
    events.push_back(std::move(event));
    if (stop_after_events && events.size() >= stop_after_events) loop.exit();
  }
  void about_to_wait(app::LoopControl& loop) override {
    ticks.push_back(std::chrono::steady_clock::now());
    if (on_tick) on_tick(loop);
  }

  int resumed_count = 0;
  std::size_t stop_after_events = 0;
  std::vector<app::UserEvent> events;
  std::vector<app::Instant> ticks;
  std::function<void(app::LoopControl&)> on_tick;
};

class X11EventLoopTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto connection = Connection::open();
    if (!connection.ok()) GTEST_SKIP() << "no X server: " << connection.error();
    x_ = std::move(connection).value();
    std::string error;
    loop_ = X11EventLoop::create(*x_, error);
    ASSERT_TRUE(loop_) << error;
  }
  std::unique_ptr<Connection> x_;
  std::unique_ptr<X11EventLoop> loop_;
};

TEST_F(X11EventLoopTest, EventsPostedFromAnotherThreadWakeTheLoopInOrder) {
  Recorder recorder;
  recorder.stop_after_events = 3;
  std::thread poster([proxy = loop_->proxy()] {
    std::this_thread::sleep_for(50ms);
    proxy->post(app::MenuCommand{"pause"});
    proxy->post(app::UpdateChecked{"0.2.0"});
    proxy->post(app::OpenMenu{});
  });
  loop_->run(recorder);  // sleeps without a deadline until the posts arrive
  poster.join();
  EXPECT_EQ(recorder.resumed_count, 1);
  ASSERT_EQ(recorder.events.size(), 3u);
  EXPECT_EQ(std::get<app::MenuCommand>(recorder.events[0]).id, "pause");
  EXPECT_EQ(*std::get<app::UpdateChecked>(recorder.events[1]).version, "0.2.0");
  EXPECT_TRUE(std::holds_alternative<app::OpenMenu>(recorder.events[2]));
}

TEST_F(X11EventLoopTest, TheLoopWakesAtItsDeadline) {
  Recorder recorder;
  recorder.on_tick = [&](app::LoopControl& loop) {
    if (recorder.ticks.size() == 4) return loop.exit();
    loop.wait_until(recorder.ticks.back() + 30ms);
  };
  loop_->run(recorder);
  ASSERT_EQ(recorder.ticks.size(), 4u);
  for (std::size_t i = 1; i < recorder.ticks.size(); ++i) {
    EXPECT_GE(recorder.ticks[i] - recorder.ticks[i - 1], 30ms) << "never before the deadline";
  }
}

TEST_F(X11EventLoopTest, PostingAfterTheLoopIsGoneDropsTheEvent) {
  auto proxy = loop_->proxy();
  loop_.reset();
  EXPECT_FALSE(proxy->post(app::OpenMenu{}));
}

TEST_F(X11EventLoopTest, TheMenuShortcutReachesTheGrab) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
  int presses = 0;
  ASSERT_FALSE(loop_->grab_menu_key([&] { ++presses; }));
  Recorder recorder;
  std::thread typist([] {
    std::this_thread::sleep_for(100ms);
    [[maybe_unused]] int status = std::system("xdotool key ctrl+alt+super+k");
  });
  recorder.on_tick = [&](app::LoopControl& loop) {
    if (presses > 0 || recorder.ticks.size() > 400) return loop.exit();
    loop.wait_until(recorder.ticks.back() + 10ms);
  };
  loop_->run(recorder);
  typist.join();
  EXPECT_EQ(presses, 1);
}

}  // namespace
}  // namespace nivora::platform::x11
