// The event loop on X11: waits on the server connection and a wake-up pipe until the
// next deadline, turns layer, desktop and key events into the application's events,
// and ends when the session asks the program to (a termination signal) or the server
// goes away. GLib's default main context runs inside its wait (see linux/glib_pump.h).
#pragma once

// Before Xlib (through connection.h), whose Status macro would rename nivora::Status.
#include "nivora/app/event_loop.h"
#include "nivora/base/result.h"
#include "nivora/platform/x11/connection.h"

#include <functional>
#include <memory>

namespace nivora::platform::linux_desktop {
class GlibPump;
class PipeWaker;
}

namespace nivora::platform::x11 {

class X11EventLoop final : public app::EventLoop {
public:
  // Fails when the wake-up pipe cannot be made. From here on SIGTERM, SIGINT and
  // SIGHUP end the loop the way Quit does.
  static nivora::Result<std::unique_ptr<X11EventLoop>> create(Connection& connection);
  ~X11EventLoop() override;

  // Grabs Ctrl+Alt+Super+K on the root window under every lock-key combination; each
  // press calls `on_press` while the loop takes the server's events. One grab at a
  // time; it must be released before the loop ends. Fails when another client owns
  // the combination or the keymap has no K.
  nivora::Result<std::unique_ptr<app::HotkeyRegistration>> register_menu_hotkey(
      std::function<void()> on_press) override;

protected:
  Pumped pump() override;
  // Wakes that only GLib's sources asked for (the menu's toolkit) are served inside
  // the wait, which then goes on: the handler sees a turn only for its own reasons.
  nivora::Result<nivora::Done> wait(const std::optional<app::Instant>& wake_at) override;

private:
  class MenuKeyGrab;
  X11EventLoop(Connection& connection, std::shared_ptr<linux_desktop::PipeWaker> waker);
  void ungrab_menu_key();

  Connection& x_;
  std::shared_ptr<linux_desktop::PipeWaker> waker_;
  std::unique_ptr<linux_desktop::GlibPump> glib_;
  std::function<void()> on_menu_key_;
  int menu_keycode_ = 0;
};

}  // namespace nivora::platform::x11
