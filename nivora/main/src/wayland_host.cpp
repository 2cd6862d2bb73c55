#include "wayland_host.h"

#include "nivora/app/app_state.h"
#include "nivora/log.h"
#include "nivora/platform/wayland/desktop_windows.h"
#include "nivora/platform/wayland/wayland_platform.h"
#include "nivora/render/wayland_backend.h"

namespace nivora::main {

Result<std::unique_ptr<app::EventLoop>> WaylandProcessHost::create_event_loop() {
  log_window_system();
  auto display = platform::wayland::WaylandDisplay::open();
  if (!display.ok()) return display.failure();
  display_ = std::move(display).value();
  auto loop = platform::wayland::WaylandEventLoop::create(*display_);
  if (!loop.ok()) return loop.failure();
  loop_ = loop.value().get();
  return std::unique_ptr<app::EventLoop>(std::move(loop).value());
}

std::unique_ptr<app::EventHandler> WaylandProcessHost::create_application(std::shared_ptr<app::EventProxy> proxy) {
  std::string why_no_windows;
  auto windows = platform::wayland::open_desktop_windows(why_no_windows);
  if (windows) {
    log::info(app::APP_LOG_TARGET, "janelas dos outros programas: pela interface do {}", windows->name());
  } else {
    log::warn(app::APP_LOG_TARGET, "sem janelas dos outros programas: {}; a cena usa só o chão e as margens",
              why_no_windows);
  }
  platform_ = std::make_unique<platform::wayland::WaylandPlatform>(*display_, std::move(windows));

  auto gpu = render::wayland::create_instance();
  if (gpu.ok()) {
    gpu_ = gpu.value();
  } else {
    log::error(app::APP_LOG_TARGET, "GPU: {}", gpu.error());
  }
  return start_application(*platform_, loop_, gpu_, std::move(proxy));
}

}  // namespace nivora::main
