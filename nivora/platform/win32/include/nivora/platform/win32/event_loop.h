// The program's event loop on Windows: the Win32 message loop of the main thread,
// paced by the wake-up instant the handler sets, woken early by window messages and
// by user events posted from any thread.
#pragma once

#include <memory>

#include "nivora/app/event_loop.h"
#include "nivora/base/result.h"
#include "nivora/platform/win32/window_events.h"

namespace nivora::platform::win32 {

class EventLoop final : public app::EventLoop {
public:
  // Creates the loop on the calling thread, which must run it. Makes the process
  // per-monitor DPI aware first (tolerating a system that refuses).
  static Result<std::unique_ptr<EventLoop>> create();
  ~EventLoop() override;

  // Where the layer windows report their events; the loop's thread only.
  WindowEventReport window_event_report();

  // RegisterHotKey on a hidden message-only window of its own; the press arrives
  // while the loop dispatches messages.
  Result<std::unique_ptr<app::HotkeyRegistration>> register_menu_hotkey(std::function<void()> on_press) override;

  struct Impl;

protected:
  // Dispatches every message queued now; quit on WM_QUIT.
  Pumped pump() override;
  // MsgWaitForMultipleObjectsEx on the wake-up event, a waitable timer for the instant
  // and the thread's message queue.
  Result<Done> wait(const std::optional<app::Instant>& wake_at) override;

private:
  explicit EventLoop(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace nivora::platform::win32
