#include "nivora/platform/win32/event_loop.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "nivora/app/layer_window.h"
#include "nivora/platform/win32/layer_window.h"

namespace nivora::platform::win32 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Records what the loop delivers; each test supplies the reactions it needs.
struct RecordingHandler : app::EventHandler {
  std::vector<std::string> calls;
  std::function<void(app::LoopControl&)> on_resumed = [](app::LoopControl&) {};
  std::function<void(app::LoopControl&)> on_about_to_wait = [](app::LoopControl& control) { control.exit(); };
  std::function<void(const app::UserEvent&, app::LoopControl&)> on_user_event = [](const app::UserEvent&,
                                                                                   app::LoopControl&) {};
  std::function<void(const app::WindowEvent&, app::LoopControl&)> on_window_event =
      [](const app::WindowEvent&, app::LoopControl&) {};
  int about_to_wait_calls = 0;

  void resumed(app::LoopControl& loop) override {
    calls.push_back("resumed");
    on_resumed(loop);
  }
  void window_event(const app::WindowEvent& event, app::LoopControl& loop) override {
    calls.push_back("window");
    on_window_event(event, loop);
  }
  void user_event(app::UserEvent event, app::LoopControl& loop) override {
    if (auto* command = std::get_if<app::MenuCommand>(&event)) calls.push_back("menu:" + command->id);
    else calls.push_back("user");
    on_user_event(event, loop);
  }
  void about_to_wait(app::LoopControl& loop) override {
    calls.push_back("about_to_wait");
    ++about_to_wait_calls;
    on_about_to_wait(loop);
  }
};

std::unique_ptr<EventLoop> make_loop() {
  auto created = EventLoop::create();
  EXPECT_TRUE(created.ok()) << (created.ok() ? "" : created.error());
  return created.ok() ? std::move(created).value() : nullptr;
}

TEST(EventLoop, ResumesOnceThenWaitsAndEndsOnExit) {
  auto loop = make_loop();
  RecordingHandler handler;
  EXPECT_TRUE(loop->run(handler).ok());
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"resumed", "about_to_wait"}));
  // A loop runs once.
  EXPECT_FALSE(loop->run(handler).ok());
}

TEST(EventLoop, ProxyFailsOnceTheLoopHasEnded) {
  auto loop = make_loop();
  auto proxy = loop->proxy();
  RecordingHandler handler;
  ASSERT_TRUE(loop->run(handler).ok());
  EXPECT_FALSE(proxy->post(app::OpenMenu{}));
  loop.reset();
  EXPECT_FALSE(proxy->post(app::OpenMenu{}));
}

TEST(EventLoop, EventsPostedBeforeRunArriveAfterResumedInOrder) {
  auto loop = make_loop();
  auto proxy = loop->proxy();
  ASSERT_TRUE(proxy->post(app::MenuCommand{"first"}));
  ASSERT_TRUE(proxy->post(app::MenuCommand{"second"}));
  RecordingHandler handler;
  ASSERT_TRUE(loop->run(handler).ok());
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"resumed", "menu:first", "menu:second", "about_to_wait"}));
}

TEST(EventLoop, AnotherThreadWakesALoopWaitingForEvents) {
  auto loop = make_loop();
  auto proxy = loop->proxy();
  constexpr int posts = 200;
  RecordingHandler handler;
  std::thread poster;
  handler.on_resumed = [&](app::LoopControl&) {
    poster = std::thread([proxy] {
      std::this_thread::sleep_for(20ms);
      for (int i = 0; i < posts; ++i) proxy->post(app::MenuCommand{std::to_string(i)});
    });
  };
  int received = 0;
  // No instant named: the loop sleeps until the next event.
  handler.on_about_to_wait = [](app::LoopControl&) {};
  handler.on_user_event = [&](const app::UserEvent& event, app::LoopControl& control) {
    EXPECT_EQ(std::get<app::MenuCommand>(event).id, std::to_string(received));
    if (++received == posts) control.exit();
  };
  ASSERT_TRUE(loop->run(handler).ok());
  poster.join();
  EXPECT_EQ(received, posts);
}

TEST(EventLoop, APostWakesALoopSleepingTowardsAFarInstant) {
  auto loop = make_loop();
  auto proxy = loop->proxy();
  RecordingHandler handler;
  std::thread poster;
  handler.on_about_to_wait = [&](app::LoopControl& control) {
    control.wait_until(Clock::now() + std::chrono::hours(1));
    if (!poster.joinable()) poster = std::thread([proxy] {
      std::this_thread::sleep_for(30ms);
      proxy->post(app::OpenMenu{});
    });
  };
  handler.on_user_event = [](const app::UserEvent& event, app::LoopControl& control) {
    EXPECT_TRUE(std::holds_alternative<app::OpenMenu>(event));
    control.exit();
  };
  ASSERT_TRUE(loop->run(handler).ok());
  poster.join();
  EXPECT_EQ(handler.calls.back(), "user");
}

TEST(EventLoop, SleepsUntilTheWakeUpInstantAndNotLess) {
  auto loop = make_loop();
  RecordingHandler handler;
  Clock::time_point deadline;
  std::vector<Clock::time_point> ticks;
  handler.on_about_to_wait = [&](app::LoopControl& control) {
    ticks.push_back(Clock::now());
    if (ticks.size() == 1) {
      deadline = ticks.front() + 60ms;
      control.wait_until(deadline);
    } else if (ticks.back() >= deadline) {
      control.exit();
    }
    // An early wake (a stray message) keeps the same instant, as the tick does.
  };
  ASSERT_TRUE(loop->run(handler).ok());
  ASSERT_GE(ticks.size(), 2u);
  EXPECT_GE(ticks.back(), deadline);
  // Sleeping, not spinning: a handful of turns at most for one 60 ms wait.
  EXPECT_LT(ticks.size(), 10u);
}

TEST(EventLoop, AnInstantInThePastDoesNotSleep) {
  auto loop = make_loop();
  auto proxy = loop->proxy();
  std::atomic<bool> done{false};
  // Should the loop sleep after all, this wakes it so the test fails instead of hanging.
  std::thread watchdog([&] {
    for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(10ms);
    if (!done) proxy->post(app::MenuCommand{"watchdog"});
  });
  RecordingHandler handler;
  handler.on_about_to_wait = [&](app::LoopControl& control) {
    control.wait_until(Clock::now() - 1s);
    if (handler.about_to_wait_calls == 3) control.exit();
  };
  handler.on_user_event = [](const app::UserEvent&, app::LoopControl& control) { control.exit(); };
  ASSERT_TRUE(loop->run(handler).ok());
  done = true;
  watchdog.join();
  EXPECT_EQ(handler.about_to_wait_calls, 3);
  EXPECT_EQ(std::count(handler.calls.begin(), handler.calls.end(), "menu:watchdog"), 0);
}

TEST(EventLoop, WindowEventsArriveAfterTheCallThatCausedThem) {
  auto loop = make_loop();
  auto created = Win32LayerWindow::create(app::layer_window_attributes_for(app::MonitorInfo{}), loop->window_event_report());
  ASSERT_TRUE(created.ok()) << created.error();
  auto window = std::move(created).value();
  HWND hwnd = static_cast<HWND>(window->handle());

  RecordingHandler handler;
  handler.on_resumed = [&](app::LoopControl&) {
    // Sent, so the window procedure runs inside this call; the handler must not
    // be re-entered from it.
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    handler.calls.push_back("resumed_end");
  };
  handler.on_window_event = [&](const app::WindowEvent& event, app::LoopControl&) {
    EXPECT_EQ(event.window_id, window->id());
    EXPECT_EQ(event.kind, app::WindowEventKind::close_requested);
  };
  ASSERT_TRUE(loop->run(handler).ok());
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"resumed", "resumed_end", "window", "about_to_wait"}));
}

TEST(EventLoop, PostedWindowMessagesWakeTheLoopAndReachTheHandler) {
  auto loop = make_loop();
  auto created = Win32LayerWindow::create(app::layer_window_attributes_for(app::MonitorInfo{}), loop->window_event_report());
  ASSERT_TRUE(created.ok()) << created.error();
  auto window = std::move(created).value();
  HWND hwnd = static_cast<HWND>(window->handle());

  RecordingHandler handler;
  handler.on_about_to_wait = [&](app::LoopControl& control) {
    if (handler.about_to_wait_calls == 1) {
      PostMessageW(hwnd, WM_CLOSE, 0, 0);  // and no instant: sleep until it arrives
    } else {
      control.exit();
    }
  };
  ASSERT_TRUE(loop->run(handler).ok());
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"resumed", "about_to_wait", "window", "about_to_wait"}));
}

TEST(EventLoop, QuitMessageEndsTheLoop) {
  auto loop = make_loop();
  RecordingHandler handler;
  handler.on_about_to_wait = [](app::LoopControl&) { PostQuitMessage(0); };
  EXPECT_TRUE(loop->run(handler).ok());
  EXPECT_EQ(handler.about_to_wait_calls, 1);
}

TEST(EventLoop, ExitDuringAUserEventSkipsTheRest) {
  auto loop = make_loop();
  auto proxy = loop->proxy();
  proxy->post(app::MenuCommand{"quit"});
  proxy->post(app::MenuCommand{"after"});
  RecordingHandler handler;
  handler.on_user_event = [](const app::UserEvent&, app::LoopControl& control) { control.exit(); };
  ASSERT_TRUE(loop->run(handler).ok());
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"resumed", "menu:quit"}));
}

TEST(EventLoop, TheMenuHotkeyCanBeHeldOnlyOnceAndIsReleasedWithItsRegistration) {
  auto loop = make_loop();
  auto first = loop->register_menu_hotkey([] {});
  ASSERT_TRUE(first.ok()) << first.error();
  auto second = loop->register_menu_hotkey([] {});
  ASSERT_FALSE(second.ok());
  EXPECT_NE(second.code(), ErrorCode::unsupported) << "the key is taken; the facility works";
  EXPECT_FALSE(second.error().empty());
  first.value().reset();
  auto again = loop->register_menu_hotkey([] {});
  EXPECT_TRUE(again.ok()) << "released with its registration: " << again.error();
}

}  // namespace
}  // namespace nivora::platform::win32
