// The Linux program native on a Wayland compositor with layer-shell: GTK's connection
// to it, the Wayland event loop and platform, the desktop from the compositor's own
// interface where it has one, and GPU presentation on the Wayland EGL platform.
#pragma once

#include <memory>

#include "linux_host.h"
#include "nivora/platform/wayland/wayland_display.h"
#include "nivora/platform/wayland/wayland_event_loop.h"

namespace nivora::main {

class WaylandProcessHost final : public LinuxProcessHost {
public:
  using LinuxProcessHost::LinuxProcessHost;
  Result<std::unique_ptr<app::EventLoop>> create_event_loop() override;
  std::unique_ptr<app::EventHandler> create_application(std::shared_ptr<app::EventProxy> proxy) override;

private:
  std::unique_ptr<platform::wayland::WaylandDisplay> display_;
  // The tray asks the loop for its hotkey; the loop outlives the application state.
  platform::wayland::WaylandEventLoop* loop_ = nullptr;
  std::unique_ptr<app::Platform> platform_;
  std::shared_ptr<render::gpu::Instance> gpu_;
};

}  // namespace nivora::main
