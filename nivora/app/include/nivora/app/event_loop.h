// The seams between the application core and the event loop that drives it: the
// events it delivers, the control handle the handler paces it with, the proxy other
// threads post through, the monotonic clock the core reads, and the loop itself.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

// Results without a value are spelled Result<Done> here: the X11 loop includes this
// header beside Xlib, whose Status macro would rename nivora::Status.
#include "nivora/base/result.h"

namespace nivora::app {

using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

// Monotonic time and sleeping; a fake in the tests moves time by hand.
class Clock {
public:
  virtual ~Clock() = default;
  virtual Instant now() const = 0;
  virtual void sleep_for(Duration duration) = 0;
};

// The real steady clock.
class SystemClock final : public Clock {
public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
  void sleep_for(Duration duration) override;
};

struct MenuCommand {
  std::string id;
};
struct UpdateChecked {
  std::optional<std::string> version;
};
struct OpenMenu {};
using UserEvent = std::variant<MenuCommand, UpdateChecked, OpenMenu>;

// Posts user events to the loop from any thread and wakes it.
class EventProxy {
public:
  virtual ~EventProxy() = default;
  // False when the loop is gone; the event is then dropped.
  virtual bool post(UserEvent event) = 0;
};

enum class WindowEventKind : std::uint8_t { resized, scale_changed, close_requested, other };

struct WindowEvent {
  std::uint64_t window_id = 0;
  WindowEventKind kind = WindowEventKind::other;
};

// Handed to the handler with every event.
class LoopControl {
public:
  virtual ~LoopControl() = default;
  // The loop sleeps until this instant or the next event, whichever comes first.
  // Until the handler names one, it sleeps until the next event.
  virtual void wait_until(Instant instant) = 0;
  virtual void exit() = 0;
};

// The application's side of the loop; every call is on the main thread.
class EventHandler {
public:
  virtual ~EventHandler() = default;
  virtual void resumed(LoopControl& loop) = 0;
  virtual void window_event(const WindowEvent& event, LoopControl& loop) = 0;
  virtual void user_event(UserEvent event, LoopControl& loop) = 0;
  // The frame tick, once every turn of the loop after its slice of queued events.
  virtual void about_to_wait(LoopControl& loop) = 0;
};

// At most this many queued events are handled per turn. A flood (thousands of menu
// clicks from the bus in a second) is then worked off slice by slice with the frame
// tick in between, so frames and timers keep their pace; the rest waits in order.
inline constexpr std::size_t MAX_EVENTS_PER_TURN = 64;

// Ends a sleeping loop's wait from any thread. Every proxy shares it, so it lives as
// long as the last of them and waking a loop that has ended does no harm.
class Waker {
public:
  virtual ~Waker() = default;
  virtual void wake() = 0;
};

// A registered global shortcut; released with this object.
class HotkeyRegistration {
public:
  virtual ~HotkeyRegistration() = default;
};

// The window system's event loop on the main thread. One queue holds the window
// events and the user events posted from any thread, in arrival order, and one loop
// turn serves every window system; each supplies how it takes its own events
// (`pump`) and how it sleeps (`wait`).
class EventLoop {
public:
  virtual ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Thread-safe and may outlive the loop: once the loop has ended every post returns false.
  std::shared_ptr<EventProxy> proxy() const;

  // Calls `resumed` once, then turns: pump the window system, handle at most
  // MAX_EVENTS_PER_TURN queued events, call `about_to_wait`, and sleep until the
  // handler's instant or the next event, unless events are still queued. Ends when the
  // handler calls exit or the window system asks the program to end (ok), or when
  // waiting fails (the error). Runs once.
  Result<Done> run(EventHandler& handler);

  // Registers Ctrl+Alt+Win+K (Super on Linux) for the whole desktop; `on_press` runs on
  // the main thread once per press (held keys do not repeat) until the registration is
  // released. Fails with `unsupported` when the system offers no such shortcuts, with
  // another code when the key cannot be had (another program holds it).
  virtual Result<std::unique_ptr<HotkeyRegistration>> register_menu_hotkey(std::function<void()> on_press) = 0;

protected:
  explicit EventLoop(std::shared_ptr<Waker> waker);

  enum class Pumped : std::uint8_t { running, quit };
  // Takes what the window system has ready without blocking, dispatching its messages
  // and queueing the window events the handler must see; `quit` when the system asks
  // the program to end (a quit message, a termination signal, the display gone).
  virtual Pumped pump() = 0;
  // Sleeps until `wake_at` (with none, without limit), the window system's next event,
  // or the waker; returns at once when the instant has passed.
  virtual Result<Done> wait(const std::optional<Instant>& wake_at) = 0;

  // Main thread only: the event reaches the handler after those queued before it.
  void queue_window_event(const WindowEvent& event);

private:
  struct Queue;
  class Proxy;
  class Control;
  void handle_queued_slice(EventHandler& handler, Control& control);

  std::shared_ptr<Queue> queue_;
  bool ran_ = false;
};

}  // namespace nivora::app
