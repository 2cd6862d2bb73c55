// What the Windows program gives the start sequence: its log destination, the
// single-instance mutex, the Win32 event loop and the application state on the
// Windows platform and GPU.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "nivora/app/platform.h"
#include "nivora/app/start_sequence.h"
#include "nivora/render/gpu.h"

namespace nivora::platform::win32 {
class EventLoop;
}  // namespace nivora::platform::win32

namespace nivora::main {

inline constexpr const wchar_t* SINGLE_INSTANCE_MUTEX = L"Local\\NivoraAppSingleInstance";

class WindowsProcessHost final : public app::ProcessHost {
public:
  bool stderr_is_terminal() override;
  // A GUI program has no console of its own: the text goes to standard output when
  // it is redirected, else to the console of the program that started this one.
  void print(std::string_view text) override;
  std::optional<std::filesystem::path> data_folder() override;
  Status try_single_instance() override;
  void notify_running_instance() override;
  app::Clock& clock() override { return clock_; }
  Result<std::unique_ptr<app::EventLoop>> create_event_loop() override;
  std::unique_ptr<app::EventHandler> create_application(std::shared_ptr<app::EventProxy> proxy) override;

private:
  app::SystemClock clock_;
  // The layer windows report their events into the loop's queue, and the tray takes
  // its hotkey from it; the loop outlives the application state.
  platform::win32::EventLoop* loop_ = nullptr;
  // Outlive the application state, which uses them.
  std::unique_ptr<app::Platform> platform_;
  std::shared_ptr<render::gpu::Instance> gpu_;
};

}  // namespace nivora::main
