// The frame tick: the timed checks, pacing, stepping and drawing of every layer.
#include <algorithm>

#include "nivora/app/app_state.h"
#include "nivora/core/cursor.h"
#include "nivora/log.h"

namespace nivora::app {
namespace {

// Cursor inside the monitor: left and top inclusive, right and bottom exclusive.
std::optional<Vec2> cursor_on(const MonitorInfo& m, const std::optional<PointF64>& cursor) {
  if (!cursor) return std::nullopt;
  const RectF64& r = m.rect;
  if (!(cursor->x >= r.x && cursor->x < r.x + r.w && cursor->y >= r.y && cursor->y < r.y + r.h)) return std::nullopt;
  const Rect at = to_layer_pixels(m, {cursor->x, cursor->y, 0.0, 0.0});
  return Vec2{at.x, at.y};
}

float seconds_f32(Duration d) {
  const float s = std::chrono::duration<float>(d).count();
  return s > 0.0f ? s : 0.0f;
}

}  // namespace

void AppState::tick(LoopControl& loop) {
  const Instant now = clock_.now();
  // The end of a burst of menu changes reaches the disk within a tick (at most a second idle).
  prefs_store_.flush_due(now);
  if (now - last_monitor_check_ >= MONITOR_CHECK_INTERVAL) {
    last_monitor_check_ = now;
    check_monitors(now);
  }
  if (now - last_power_check_ >= POWER_CHECK_INTERVAL) {
    last_power_check_ = now;
    check_power();
  }
  if (now - last_housekeeping_ >= HOUSEKEEPING_INTERVAL) {
    last_housekeeping_ = now;
    housekeeping(now);
  }
  if (policy_.running) {
    run_frame(now, loop);
    return;
  }
  if (!idle_cleared_) clear_idle_layers();
  governor_.pause();
  last_tick_ = now;
  loop.wait_until(now + IDLE_WAKE_INTERVAL);
}

void AppState::run_frame(Instant now, LoopControl& loop) {
  idle_cleared_ = false;
  if (now < next_frame_) {
    loop.wait_until(next_frame_);
    return;
  }
  const GovernedDrawing drawing = governor_.drawing(policy_.fps);
  const Duration period = frame_period(drawing.fps);
  next_frame_ = next_frame_deadline(next_frame_, now, period);
  const std::optional<Duration> cpu_at_start =
      process_cpu_time_ && gpu_context_ ? process_cpu_time_() : std::nullopt;
  const Duration elapsed = std::max(now - last_tick_, Duration::zero());
  last_tick_ = now;

  const bool window_moving =
      std::any_of(layers_.begin(), layers_.end(), [](const Layer& l) { return l.scene.motion > 0.0f; });
  if (window_moving || now - last_scan_ >= SCAN_INTERVAL) {
    scan_desktop();
    last_scan_ = now;
  }
  cursor_ = platform_.cursor_position();
  // Without a GPU context nothing can be drawn. The loop still wakes once a
  // second, like an idle one, so the monitor and power checks keep running
  // whatever the loop does with a handler that names no instant.
  if (!gpu_context_) {
    loop.wait_until(now + IDLE_WAKE_INTERVAL);
    return;
  }

  const float frame_seconds = std::min(seconds_f32(elapsed), MAX_FRAME_SECONDS);
  std::uint64_t particles = 0;
  for (Layer& layer : layers_) {
    if (layer.fullscreen) {
      if (!layer.cleared) draw_empty(layer);
      continue;
    }
    layer.cleared = false;
    // The velocity divides by the real time between the two cursor samples.
    update_scene_cursor(layer.scene, cursor_on(layer.monitor, cursor_), seconds_f32(elapsed));
    advance_frame(*layer.effect, layer.scene, layer.output, layer.steps, frame_seconds);
    particles += layer.output.instances.size();
    if (layer.renderer) {
      layer.renderer->smooth_pass_scale = drawing.smooth_pass_scale;
      render::render_layer(*gpu_context_, *layer.renderer, layer.scene.scale, shader_time(layer.scene.time),
                           layer.output,
                           render::FrameSize{whole_pixels(layer.scene.width), whole_pixels(layer.scene.height)});
    }
  }
  const std::optional<Duration> cpu_at_end = cpu_at_start ? process_cpu_time_() : std::nullopt;
  const Instant end = clock_.now();
  const FrameCost cost = frame_cost(end - now, cpu_at_start, cpu_at_end);
  governor_.frame(now, cost, policy_.fps);
  stats_.frame(now, end - now, policy_.fps, particles, governor_);
  next_frame_ = next_wake(next_frame_, end, period);
  loop.wait_until(next_frame_);
}

FrameCost AppState::frame_cost(Duration work, std::optional<Duration> cpu_at_start,
                               std::optional<Duration> cpu_at_end) {
  FrameCost cost{work, std::nullopt, std::nullopt};
  if (cpu_at_start && cpu_at_end) cost.cpu = *cpu_at_end - *cpu_at_start;
  if (const auto gpu = gpu_context_->queue->take_gpu_time()) {
    cost.gpu = std::chrono::duration_cast<Duration>(*gpu);
  }
  return cost;
}

void AppState::draw_empty(Layer& layer) {
  if (layer.renderer && gpu_context_) {
    render::render_layer(*gpu_context_, *layer.renderer, 1.0f, 0.0f, empty_frame_, std::nullopt);
  }
  layer.cleared = true;
}

void AppState::clear_idle_layers() {
  for (Layer& layer : layers_) {
    if (layer.renderer) draw_empty(layer);
  }
  idle_cleared_ = true;
}

void AppState::check_power() {
  power_ = platform_.power_state();
  recompute_policy();
}

void AppState::housekeeping(Instant now) {
  start_update_check(now);
  reread_season();
}

void AppState::start_update_check(Instant now) {
  if (update_check_running_ || !updates_ || !updates_->available()) return;
  if (last_update_check_ && now - *last_update_check_ < UPDATE_CHECK_INTERVAL) return;
  // A thread that cannot start counts as a check: the next try is a day later.
  last_update_check_ = now;
  update_check_running_ = updates_->start(proxy_);
}

void AppState::reread_season() {
  if (!read_season_) return;
  const SeasonClock now = read_season_();
  if (now == season_) return;
  season_ = now;
  apply_selected_effect();
  refresh_menu();
}

}  // namespace nivora::app
