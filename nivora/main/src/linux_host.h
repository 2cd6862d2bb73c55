// The Linux program's side of the start sequence that every Linux window system
// shares: XDG folders, a lock file for the single instance, the second-start channel,
// and the tray and application state on the window system's loop, platform and GPU.
// Each window system's host (X11, Wayland) gives those three.
#pragma once

#include <memory>
#include <string>

#include "nivora/app/platform.h"
#include "nivora/app/start_sequence.h"
#include "nivora/render/gpu.h"
#include "nivora/tray/running_instance.h"

namespace nivora::main {

class LinuxProcessHost : public app::ProcessHost {
public:
  // `window_system_line` says which window system was chosen and why (logged once the
  // log is open).
  explicit LinuxProcessHost(std::string window_system_line) : window_system_line_(std::move(window_system_line)) {}
  ~LinuxProcessHost() override;
  bool stderr_is_terminal() override;
  std::optional<std::filesystem::path> data_folder() override;
  // Updates come as Windows packages only: nothing to clean or install here.
  update::StartOutcome run_start_updates() override;
  Result<Done> try_single_instance() override;  // not "Status": Xlib defines that name as a macro
  // Opens the menu of the instance that holds the lock.
  void notify_running_instance() override;
  app::Clock& clock() override { return clock_; }

protected:
  // The first thing each window system's create_event_loop does.
  void log_window_system() const;
  // The application state on `platform` and `gpu` (which the host keeps, and which
  // outlive it), with the tray, the menu shortcut `loop` registers, and the
  // second-start channel.
  std::unique_ptr<app::EventHandler> start_application(app::Platform& platform, app::EventLoop* loop,
                                                       std::shared_ptr<render::gpu::Instance> gpu,
                                                       std::shared_ptr<app::EventProxy> proxy);

private:
  std::string window_system_line_;
  app::SystemClock clock_;
  int lock_fd_ = -1;
  std::unique_ptr<tray::SecondStartListener> second_starts_;
};

// What the program runs from (the autostart entry starts it again).
std::filesystem::path own_executable();

}  // namespace nivora::main
