// Stand-ins for the operating system, the clock and the event loop.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "nivora/app/event_loop.h"
#include "nivora/app/platform.h"

namespace nivora::app::testing {

// Time moves only when a test (or a sleep) moves it.
class FakeClock final : public Clock {
public:
  Instant now() const override { return now_; }
  void sleep_for(Duration duration) override {
    sleeps.push_back(duration);
    now_ += duration;
  }
  void advance(Duration d) { now_ += d; }

  std::vector<Duration> sleeps;

private:
  Instant now_ = Instant{} + std::chrono::hours(1000);
};

class FakeProxy final : public EventProxy {
public:
  bool post(UserEvent event) override {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    return true;
  }
  std::vector<UserEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

private:
  mutable std::mutex mutex_;
  std::vector<UserEvent> events_;
};

class FakeLoop final : public LoopControl {
public:
  void wait_until(Instant instant) override { wake = instant; }
  void exit() override { exited = true; }

  std::optional<Instant> wake;
  bool exited = false;
};

class FakeWindow final : public LayerWindow {
public:
  FakeWindow(std::uint64_t id, std::set<std::uint64_t>* alive) : id_(id), alive_(alive) { alive_->insert(id); }
  ~FakeWindow() override { alive_->erase(id_); }
  std::uint64_t id() const override { return id_; }
  render::gpu::SurfaceSource surface_source() const override {
    render::gpu::SurfaceSource source;
    source.hwnd = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id_));
    return source;
  }

private:
  std::uint64_t id_;
  std::set<std::uint64_t>* alive_;
};

class FakePlatform final : public Platform {
public:
  std::vector<MonitorInfo> monitors() override {
    ++monitor_reads;
    return monitor_list;
  }
  Result<std::unique_ptr<LayerWindow>> create_window(const WindowAttributes& attributes) override;
  Status prepare_layer_window(LayerWindow& window, const MonitorInfo& monitor) override;
  void restack_layers() override { ++restacks; }
  std::vector<DesktopWindow> desktop_windows() override {
    ++desktop_reads;
    return windows;
  }
  std::optional<PointF64> cursor_position() override { return cursor; }
  PowerState power_state() override {
    ++power_reads;
    return power;
  }
  bool start_at_login_enabled() override { return start_at_login; }
  Status set_start_at_login(bool enabled) override {
    if (start_at_login_error) return *start_at_login_error;
    start_at_login = enabled;
    return Done{};
  }
  bool supports_start_at_login() const override { return true; }
  double default_corner_radius() const override { return 10.0; }

  std::vector<MonitorInfo> monitor_list;
  std::vector<DesktopWindow> windows;
  std::optional<PointF64> cursor;
  PowerState power;
  bool start_at_login = false;
  std::optional<Error> start_at_login_error;
  std::set<std::string> refuse_window_for;  // monitor titles ("x,y") whose window fails
  std::set<std::uint64_t> alive_windows;
  int monitor_reads = 0;
  int desktop_reads = 0;
  int windows_requested = 0;
  int restacks = 0;
  int power_reads = 0;

private:
  std::uint64_t next_window_ = 0x100;
};

// The SHA-256 a staged record carries for a package with these bytes.
std::string sha256_hex(std::string_view bytes);

// A monitor at (x, y) of w × h with scale 1 and no taskbar.
MonitorInfo monitor_at(std::string name, double x, double y, double w, double h, double scale = 1.0);
// The same with a taskbar rectangle.
MonitorInfo with_taskbar(MonitorInfo m, RectF64 taskbar);

}  // namespace nivora::app::testing
