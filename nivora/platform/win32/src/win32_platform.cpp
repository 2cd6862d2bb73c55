#include "nivora/platform/win32/win32_platform.h"

#include <windows.h>

#include "nivora/platform/win32/desktop_windows.h"
#include "nivora/platform/win32/layer_window.h"
#include "nivora/platform/win32/monitors.h"
#include "nivora/platform/win32/power.h"
#include "nivora/platform/win32/run_value.h"

namespace nivora::platform::win32 {

namespace {

constexpr double DEFAULT_CORNER_RADIUS = 10.0;

class Win32Platform final : public app::Platform {
public:
  explicit Win32Platform(const Win32PlatformOptions& options)
      : window_events_(options.window_events),
        own_process_id_(options.own_process_id.value_or(GetCurrentProcessId())),
        extra_layer_ex_style_(options.extra_layer_ex_style),
        run_value_(RUN_KEY_PATH, RUN_VALUE_NAME) {}

  std::vector<app::MonitorInfo> monitors() override { return enumerate_monitors(); }

  Result<std::unique_ptr<app::LayerWindow>> create_window(const app::WindowAttributes& attributes) override {
    auto window = Win32LayerWindow::create(attributes, window_events_, extra_layer_ex_style_);
    if (!window.ok()) return window.failure();
    return std::unique_ptr<app::LayerWindow>(std::move(window).value());
  }

  Status prepare_layer_window(app::LayerWindow& window, const app::MonitorInfo&) override {
    const render::gpu::SurfaceSource source = window.surface_source();
    if (source.kind != render::gpu::SurfaceSource::Kind::win32 || !source.hwnd)
      return fail("a janela não é uma janela Win32", ErrorCode::invalid_input);
    return make_click_through_overlay(source.hwnd);
  }

  // Topmost windows stay above every normal window without help.
  void restack_layers() override {}

  std::vector<app::DesktopWindow> desktop_windows() override { return enumerate_desktop_windows(own_process_id_); }

  std::optional<app::PointF64> cursor_position() override {
    POINT point{};
    if (!GetCursorPos(&point)) return std::nullopt;
    return app::PointF64{static_cast<double>(point.x), static_cast<double>(point.y)};
  }

  app::PowerState power_state() override { return read_power_state(); }

  bool start_at_login_enabled() override { return run_value_.present(); }

  Status set_start_at_login(bool enabled) override {
    if (!enabled) return run_value_.remove();
    const Result<std::filesystem::path> executable = running_executable();
    if (!executable.ok()) return executable.failure();
    return run_value_.write(quoted_command(executable.value()));
  }

  bool supports_start_at_login() const override { return true; }

  double default_corner_radius() const override { return DEFAULT_CORNER_RADIUS; }

private:
  WindowEventReport window_events_;
  std::uint32_t own_process_id_;
  std::uint32_t extra_layer_ex_style_;
  RunValue run_value_;
};

}  // namespace

std::unique_ptr<app::Platform> make_win32_platform(const Win32PlatformOptions& options) {
  return std::make_unique<Win32Platform>(options);
}

}  // namespace nivora::platform::win32
