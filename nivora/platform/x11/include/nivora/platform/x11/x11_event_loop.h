// The event loop on X11: waits on the server connection and a wake-up pipe until the
// next deadline, turns layer and key events into the application's events, and carries
// user events posted from other threads.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "nivora/app/event_loop.h"
#include "nivora/base/result.h"
#include "nivora/platform/x11/connection.h"

namespace nivora::platform::x11 {

class GlibPump;

// GLib's default main context runs inside this loop (see glib_pump.h).
class X11EventLoop {
public:
  // Fails when the wake-up pipe cannot be made.
  static Result<std::unique_ptr<X11EventLoop>> create(Connection& connection);
  ~X11EventLoop();

  // Thread-safe; outlives the loop (posting after the loop ended drops the event).
  std::shared_ptr<app::EventProxy> proxy() const { return proxy_; }

  // Grabs Ctrl+Alt+Super+K on the root window under every lock-key combination; each
  // press calls `on_press` on the main thread. An error text when another client owns it.
  std::optional<std::string> grab_menu_key(std::function<void()> on_press);
  void ungrab_menu_key();

  // Runs until the handler asks to exit or a termination signal arrives; an error
  // when waiting on the connection fails.
  Result<Done> run(app::EventHandler& handler);

private:
  struct Shared;
  class Proxy;
  X11EventLoop(Connection& connection, std::shared_ptr<Shared> shared);
  void dispatch_x_events(app::EventHandler& handler, app::LoopControl& control);

  Connection& x_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<app::EventProxy> proxy_;
  std::unique_ptr<GlibPump> glib_;
  std::function<void()> on_menu_key_;
  int menu_keycode_ = 0;
};

}  // namespace nivora::platform::x11
