#include "x11_host.h"

#include "nivora/app/app_state.h"
#include "nivora/log.h"
#include "nivora/platform/x11/x11_platform.h"
#include "nivora/render/x11_backend.h"

namespace nivora::main {

Result<std::unique_ptr<app::EventLoop>> X11ProcessHost::create_event_loop() {
  log_window_system();
  auto connection = platform::x11::Connection::open();
  if (!connection.ok()) return connection.failure();
  connection_ = std::move(connection).value();
  auto loop = platform::x11::X11EventLoop::create(*connection_);
  if (!loop.ok()) return loop.failure();
  loop_ = loop.value().get();
  return std::unique_ptr<app::EventLoop>(std::move(loop).value());
}

std::unique_ptr<app::EventHandler> X11ProcessHost::create_application(std::shared_ptr<app::EventProxy> proxy) {
  platform::x11::X11PlatformOptions options;
  options.autostart_file = platform::x11::default_autostart_file();
  options.executable = own_executable();
  platform_ = std::make_unique<platform::x11::X11Platform>(*connection_, options);

  auto gpu = render::x11::create_instance();
  if (gpu.ok()) {
    gpu_ = gpu.value();
  } else {
    log::error(app::APP_LOG_TARGET, "GPU: {}", gpu.error());
  }
  return start_application(*platform_, loop_, gpu_, std::move(proxy));
}

}  // namespace nivora::main
