// The program's event loop: the Win32 message loop of the main thread, paced by
// the wake-up instant the handler sets, woken early by window messages and by
// user events posted from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "nivora/app/event_loop.h"
#include "nivora/base/result.h"
#include "nivora/platform/win32/window_events.h"

namespace nivora::platform::win32 {

class EventLoop {
public:
  // Creates the loop on the calling thread, which must run it. Makes the process
  // per-monitor DPI aware first (tolerating a system that refuses).
  static Result<std::unique_ptr<EventLoop>> create();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Posts from any thread; after the loop has ended every post returns false.
  std::shared_ptr<app::EventProxy> proxy() const;
  // Where the layer windows report their events.
  WindowEventQueue& window_events();

  // Calls `resumed` once, then delivers window and user events in arrival order
  // and `about_to_wait` whenever nothing is queued, sleeping until the handler's
  // wake-up instant or the next message. Returns when the handler calls exit or a
  // WM_QUIT arrives, or with an error when waiting fails. Runs once.
  Status run(app::EventHandler& handler);

  struct Impl;

private:
  explicit EventLoop(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace nivora::platform::win32
