// The Linux program on an X11 desktop (or XWayland): the X11 event loop, platform and
// GPU presentation.
#pragma once

#include <memory>

#include "linux_host.h"
#include "nivora/platform/x11/connection.h"
#include "nivora/platform/x11/x11_event_loop.h"

namespace nivora::main {

class X11ProcessHost final : public LinuxProcessHost {
public:
  using LinuxProcessHost::LinuxProcessHost;
  Result<std::unique_ptr<app::EventLoop>> create_event_loop() override;
  std::unique_ptr<app::EventHandler> create_application(std::shared_ptr<app::EventProxy> proxy) override;

private:
  std::unique_ptr<platform::x11::Connection> connection_;
  // The tray takes its hotkey from the loop, which outlives the application state.
  platform::x11::X11EventLoop* loop_ = nullptr;
  std::unique_ptr<app::Platform> platform_;
  std::shared_ptr<render::gpu::Instance> gpu_;
};

}  // namespace nivora::main
