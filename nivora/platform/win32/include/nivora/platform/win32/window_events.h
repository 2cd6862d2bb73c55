// Window events the layer windows report from their window procedure. The event
// loop hands them to the application between its other calls, never from inside
// one: window procedures also run while the application is busy (creating a
// window sends WM_SIZE, a menu runs its own message loop).
#pragma once

#include <deque>
#include <optional>

#include "nivora/app/event_loop.h"

namespace nivora::platform::win32 {

// Main thread only, like the windows that fill it.
class WindowEventQueue {
public:
  void push(const app::WindowEvent& event) { events_.push_back(event); }
  std::optional<app::WindowEvent> pop() {
    if (events_.empty()) return std::nullopt;
    const app::WindowEvent event = events_.front();
    events_.pop_front();
    return event;
  }
  bool empty() const { return events_.empty(); }

private:
  std::deque<app::WindowEvent> events_;
};

}  // namespace nivora::platform::win32
