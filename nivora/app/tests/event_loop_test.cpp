// The loop turn every window system shares, over a window system that is a script.
#include "nivora/app/event_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace nivora::app {
namespace {

class CountingWaker final : public Waker {
public:
  void wake() override { ++wakes; }
  int wakes = 0;
};

// A window system whose pumps report the window events a test scripted for them and
// whose waits return at once, counted.
class ScriptedLoop final : public EventLoop {
public:
  explicit ScriptedLoop(std::shared_ptr<CountingWaker> waker = std::make_shared<CountingWaker>())
      : EventLoop(waker), waker_(std::move(waker)) {}

  Result<std::unique_ptr<HotkeyRegistration>> register_menu_hotkey(std::function<void()>) override {
    return fail("sem atalhos", ErrorCode::unsupported);
  }
  int wakes() const { return waker_->wakes; }

  std::vector<std::vector<WindowEvent>> window_events_per_pump;
  bool quit_on_pump = false;
  std::optional<Error> wait_failure;
  int pumps = 0;
  std::vector<std::optional<Instant>> waits;

protected:
  Pumped pump() override {
    if (static_cast<std::size_t>(pumps) < window_events_per_pump.size())
      for (const WindowEvent& event : window_events_per_pump[static_cast<std::size_t>(pumps)]) queue_window_event(event);
    ++pumps;
    return quit_on_pump ? Pumped::quit : Pumped::running;
  }
  Result<Done> wait(const std::optional<Instant>& wake_at) override {
    waits.push_back(wake_at);
    if (wait_failure) return *wait_failure;
    return Done{};
  }

private:
  std::shared_ptr<CountingWaker> waker_;
};

// Records every call as text; `on_tick` decides what each tick does (by default: end).
struct Recorder final : EventHandler {
  void resumed(LoopControl&) override { calls.push_back("resumed"); }
  void window_event(const WindowEvent& event, LoopControl&) override {
    calls.push_back("window:" + std::to_string(event.window_id));
  }
  void user_event(UserEvent event, LoopControl& loop) override {
    const std::string id = std::get<MenuCommand>(event).id;
    calls.push_back("menu:" + id);
    if (id == "quit") loop.exit();
  }
  void about_to_wait(LoopControl& loop) override {
    calls.push_back("tick");
    ++ticks;
    if (on_tick) on_tick(loop);
    else loop.exit();
  }
  std::size_t handled() const {
    return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(),
                                                  [](const std::string& c) { return c.starts_with("menu:"); }));
  }

  std::vector<std::string> calls;
  int ticks = 0;
  std::function<void(LoopControl&)> on_tick;
};

TEST(EventLoopTurn, AFloodIsHandledOneBoundedSliceATurnInOrderWithoutSleeping) {
  ScriptedLoop loop;
  const std::size_t posted = 3 * MAX_EVENTS_PER_TURN + 5;
  auto proxy = loop.proxy();
  for (std::size_t i = 0; i < posted; ++i) ASSERT_TRUE(proxy->post(MenuCommand{std::to_string(i)}));

  Recorder recorder;
  std::vector<std::size_t> handled_at_tick;
  recorder.on_tick = [&](LoopControl& control) {
    handled_at_tick.push_back(recorder.handled());
    if (recorder.handled() == posted) control.exit();
  };
  ASSERT_TRUE(loop.run(recorder).ok());

  const std::vector<std::size_t> expected = {MAX_EVENTS_PER_TURN, 2 * MAX_EVENTS_PER_TURN, 3 * MAX_EVENTS_PER_TURN,
                                             posted};
  EXPECT_EQ(handled_at_tick, expected) << "one slice per turn, a tick after each";
  EXPECT_TRUE(loop.waits.empty()) << "no sleep while events are queued";
  std::size_t next = 0;
  for (const std::string& call : recorder.calls) {
    if (!call.starts_with("menu:")) continue;
    EXPECT_EQ(call, "menu:" + std::to_string(next));
    ++next;
  }
  EXPECT_EQ(next, posted);
}

TEST(EventLoopTurn, WindowEventsAndPostsArriveInOneOrderAfterResumed) {
  ScriptedLoop loop;
  auto proxy = loop.proxy();
  ASSERT_TRUE(proxy->post(MenuCommand{"a"}));
  loop.window_events_per_pump = {{{7, WindowEventKind::resized}}};
  Recorder recorder;
  ASSERT_TRUE(loop.run(recorder).ok());
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"resumed", "menu:a", "window:7", "tick"}));
}

TEST(EventLoopTurn, SleepsUntilTheHandlersInstantAndKeepsItBetweenTurns) {
  ScriptedLoop loop;
  Recorder recorder;
  const Instant at = Instant{} + std::chrono::hours(3);
  recorder.on_tick = [&](LoopControl& control) {
    if (recorder.ticks == 1) control.wait_until(at);
    if (recorder.ticks == 3) control.exit();
  };
  ASSERT_TRUE(loop.run(recorder).ok());
  EXPECT_EQ(loop.waits, (std::vector<std::optional<Instant>>{at, at}));

  ScriptedLoop fresh;
  Recorder idle;
  idle.on_tick = [&](LoopControl& control) {
    if (idle.ticks == 2) control.exit();
  };
  ASSERT_TRUE(fresh.run(idle).ok());
  EXPECT_EQ(fresh.waits, (std::vector<std::optional<Instant>>{std::nullopt})) << "no instant: until the next event";
}

TEST(EventLoopTurn, HowTheLoopEnds) {
  {
    SCOPED_TRACE("exit during an event skips the rest and the tick");
    ScriptedLoop loop;
    auto proxy = loop.proxy();
    ASSERT_TRUE(proxy->post(MenuCommand{"quit"}));
    ASSERT_TRUE(proxy->post(MenuCommand{"after"}));
    Recorder recorder;
    EXPECT_TRUE(loop.run(recorder).ok());
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"resumed", "menu:quit"}));
    EXPECT_FALSE(proxy->post(MenuCommand{"late"})) << "the queue closes with the loop";
  }
  {
    SCOPED_TRACE("the window system asks the program to end");
    ScriptedLoop loop;
    loop.quit_on_pump = true;
    Recorder recorder;
    EXPECT_TRUE(loop.run(recorder).ok());
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"resumed"}));
  }
  {
    SCOPED_TRACE("a failed wait ends the loop with its error; a loop runs once");
    ScriptedLoop loop;
    loop.wait_failure = fail("espera falhou");
    Recorder recorder;
    recorder.on_tick = [](LoopControl&) {};
    const Result<Done> ran = loop.run(recorder);
    ASSERT_FALSE(ran.ok());
    EXPECT_EQ(ran.error(), "espera falhou");
    EXPECT_FALSE(loop.run(recorder).ok());
  }
}

TEST(EventLoopTurn, PostsWakeTheLoopUntilItIsGone) {
  auto loop = std::make_unique<ScriptedLoop>();
  auto proxy = loop->proxy();
  ASSERT_TRUE(proxy->post(MenuCommand{"x"}));
  EXPECT_EQ(loop->wakes(), 1);
  loop.reset();
  EXPECT_FALSE(proxy->post(MenuCommand{"y"}));
}

}  // namespace
}  // namespace nivora::app
