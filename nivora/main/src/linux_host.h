// The Linux program's side of the start sequence: XDG folders, a lock file for the
// single instance, the X11 event loop, platform, GPU presentation and tray.
#pragma once

#include <memory>

#include "nivora/app/start_sequence.h"
#include "nivora/app/platform.h"
#include "nivora/platform/x11/connection.h"
#include "nivora/platform/x11/x11_event_loop.h"
#include "nivora/tray/running_instance.h"

namespace nivora::main {

class LinuxProcessHost final : public app::ProcessHost {
public:
  ~LinuxProcessHost() override;
  bool stderr_is_terminal() override;
  std::optional<std::filesystem::path> data_folder() override;
  // Updates come as Windows packages only: nothing to clean or install here.
  update::StartOutcome run_start_updates() override;
  Result<Done> try_single_instance() override;  // not "Status": Xlib defines that name as a macro
  // Opens the menu of the instance that holds the lock.
  void notify_running_instance() override;
  app::Clock& clock() override { return clock_; }
  Result<std::unique_ptr<app::EventLoop>> create_event_loop() override;
  std::unique_ptr<app::EventHandler> create_application(std::shared_ptr<app::EventProxy> proxy) override;

private:
  app::SystemClock clock_;
  int lock_fd_ = -1;
  std::unique_ptr<platform::x11::Connection> connection_;
  // The tray takes its hotkey from the loop, which outlives the application state.
  platform::x11::X11EventLoop* loop_ = nullptr;
  std::unique_ptr<app::Platform> platform_;
  std::shared_ptr<render::gpu::Instance> gpu_;
  std::unique_ptr<tray::SecondStartListener> second_starts_;
};

}  // namespace nivora::main
