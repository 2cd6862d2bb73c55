// The seams between the application core and the event loop that drives it: the
// events it delivers, the control handle the handler paces it with, the proxy other
// threads post through, and the monotonic clock the core reads.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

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
  virtual void wait_until(Instant instant) = 0;
  // Waits for the next event only.
  virtual void wait_for_events() = 0;
  virtual void exit() = 0;
};

// The application's side of the loop; every call is on the main thread.
class EventHandler {
public:
  virtual ~EventHandler() = default;
  virtual void resumed(LoopControl& loop) = 0;
  virtual void window_event(const WindowEvent& event, LoopControl& loop) = 0;
  virtual void user_event(UserEvent event, LoopControl& loop) = 0;
  // The frame tick: the loop has nothing else to do.
  virtual void about_to_wait(LoopControl& loop) = 0;
};

}  // namespace nivora::app
