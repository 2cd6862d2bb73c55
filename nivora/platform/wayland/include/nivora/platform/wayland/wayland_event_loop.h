// The event loop on Wayland: GLib's default main context, where GTK reads the
// compositor's connection, runs inside its wait beside the wake-up pipe; what the
// program's own listeners saw (outputs, layer sizes) becomes the application's events.
// It ends on a termination signal, and when the compositor's connection is lost: that
// is seen before GTK reads from it again (GTK would end the process there).
#pragma once

#include <functional>
#include <memory>

#include "nivora/app/event_loop.h"
#include "nivora/base/result.h"
#include "nivora/platform/wayland/wayland_display.h"

namespace nivora::platform::linux_desktop {
class GlibPump;
class PipeWaker;
}  // namespace nivora::platform::linux_desktop

namespace nivora::platform::wayland {

class WaylandEventLoop final : public app::EventLoop {
public:
  // Fails when the wake-up pipe cannot be made. From here on SIGTERM, SIGINT and
  // SIGHUP end the loop the way Quit does.
  static Result<std::unique_ptr<WaylandEventLoop>> create(WaylandDisplay& display);
  ~WaylandEventLoop() override;

  // Wayland gives a client no global shortcuts: always `unsupported`. Users bind
  // "nivora-app --menu" to the keys in their compositor instead.
  Result<std::unique_ptr<app::HotkeyRegistration>> register_menu_hotkey(std::function<void()> on_press) override;

protected:
  Pumped pump() override;
  // GTK's own reasons to wake (its events, the menu) are served inside the wait, which
  // then goes on: the handler sees a turn only for its own reasons.
  Result<Done> wait(const std::optional<app::Instant>& wake_at) override;

private:
  WaylandEventLoop(WaylandDisplay& display, std::shared_ptr<linux_desktop::PipeWaker> waker);

  WaylandDisplay& display_;
  std::shared_ptr<linux_desktop::PipeWaker> waker_;
  std::unique_ptr<linux_desktop::GlibPump> glib_;
};

}  // namespace nivora::platform::wayland
