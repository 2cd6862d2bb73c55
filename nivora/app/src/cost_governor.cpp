#include "nivora/app/cost_governor.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "nivora/app/frame_stats.h"
#include "nivora/log.h"

namespace nivora::app {
namespace {

constexpr const char* LOG_TARGET = "nivora_app::app";

GovernedDrawing drawing_at(std::size_t level, std::uint32_t policy_fps) {
  const GovernorLevel& l = GOVERNOR_LEVELS[level];
  return {std::min(policy_fps, l.max_fps), l.smooth_pass_scale};
}

double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

std::string percent(double share) { return fixed(100.0 * share, 2); }

}  // namespace

std::string describe(const GovernedDrawing& drawing) {
  return log::format("{} quadros/s, campos suaves a {}%", drawing.fps,
                     static_cast<int>(std::lround(100.0 * drawing.smooth_pass_scale)));
}

bool governor_enabled(const char* value) {
  if (value == nullptr) return true;
  const std::string_view v(value);
  return v != "off" && v != "0";
}

void CostGovernor::frame(Instant start, const FrameCost& cost, std::uint32_t policy_fps) {
  if (judge_from_) {
    if (start < *judge_from_) return;
    judge_from_.reset();
  }
  // A window holds the frames that started within it; this frame opens the next one.
  if (window_start_ && start - *window_start_ >= GOVERNOR_WINDOW) {
    const double span = seconds(start - *window_start_);
    WindowCost window;
    window.wall_share = seconds(window_wall_) / span;
    if (window_cpu_frames_ > 0) window.cpu_share = seconds(window_cpu_) / span;
    // GPU results arrive a frame or two late, so they are shared over all the frames.
    if (window_gpu_frames_ > 0) {
      window.gpu_share = seconds(window_gpu_) / span;
      window.gpu_per_frame = window_gpu_ / window_frames_;
    }
    last_window_ = window;
    pause();
    judge(window, policy_fps);
  }
  if (!window_start_) window_start_ = start;
  ++window_frames_;
  window_wall_ += cost.wall;
  if (cost.cpu) {
    window_cpu_ += *cost.cpu;
    ++window_cpu_frames_;
  }
  if (cost.gpu) {
    window_gpu_ += *cost.gpu;
    ++window_gpu_frames_;
  }
}

void CostGovernor::pause() {
  window_start_.reset();
  window_wall_ = Duration{};
  window_cpu_ = Duration{};
  window_gpu_ = Duration{};
  window_frames_ = 0;
  window_cpu_frames_ = 0;
  window_gpu_frames_ = 0;
}

void CostGovernor::settle(Instant now) {
  pause();
  judge_from_ = now + GOVERNOR_SETTLE_TIME;
}

GovernedDrawing CostGovernor::drawing(std::uint32_t policy_fps) const { return drawing_at(level_, policy_fps); }

void CostGovernor::judge(const WindowCost& window, std::uint32_t policy_fps) {
  if (!enabled_) return;
  const double share = window.share();
  if (share_before_step_) {
    // The first window after a step down says what the step saved; stepping back
    // up is expected to cost that much more again.
    const double ratio = share > 0.0 ? *share_before_step_ / share : MAX_STEP_COST_RATIO;
    learned_ratio_[level_] = std::clamp(ratio, MIN_STEP_COST_RATIO, MAX_STEP_COST_RATIO);
    share_before_step_.reset();
  }

  if (share > COST_BUDGET_SHARE) {
    windows_fitting_above_ = 0;
    ++windows_over_;
    over_share_sum_ += share;
    if (windows_over_ < STEP_DOWN_WINDOWS) return;
    const double mean = over_share_sum_ / windows_over_;
    windows_over_ = 0;
    over_share_sum_ = 0.0;
    if (const auto below = level_below(policy_fps)) {
      step_to(*below, mean, policy_fps);
      share_before_step_ = mean;
    }
    return;
  }

  windows_over_ = 0;
  over_share_sum_ = 0.0;
  const auto above = level_above(policy_fps);
  if (!above || share * cost_ratio_up(*above, policy_fps) > STEP_UP_MARGIN * COST_BUDGET_SHARE) {
    windows_fitting_above_ = 0;
    return;
  }
  if (++windows_fitting_above_ >= STEP_UP_WINDOWS) step_to(*above, share, policy_fps);
}

void CostGovernor::step_to(std::size_t level, double cost_share, std::uint32_t policy_fps) {
  log::info(LOG_TARGET, "regulador: {} → {} (custo {}%, orçamento {}%)",
            app::describe(drawing_at(level_, policy_fps)), app::describe(drawing_at(level, policy_fps)),
            percent(cost_share), percent(COST_BUDGET_SHARE));
  level_ = level;
  // This frame was drawn at the old level: the next window starts with the next frame.
  pause();
  windows_over_ = 0;
  over_share_sum_ = 0.0;
  windows_fitting_above_ = 0;
  share_before_step_.reset();
}

std::optional<std::size_t> CostGovernor::level_below(std::uint32_t policy_fps) const {
  const GovernedDrawing now = drawing_at(level_, policy_fps);
  for (std::size_t l = level_ + 1; l < GOVERNOR_LEVELS.size(); ++l) {
    if (drawing_at(l, policy_fps) != now) return l;
  }
  return std::nullopt;
}

std::optional<std::size_t> CostGovernor::level_above(std::uint32_t policy_fps) const {
  const GovernedDrawing now = drawing_at(level_, policy_fps);
  std::size_t l = level_;
  while (l > 0 && drawing_at(l - 1, policy_fps) == now) --l;
  if (l == 0) return std::nullopt;
  // Levels that draw alike under this policy (every rate above the policy's is the
  // policy's) are one step: land on the first of them, where a step down lands too.
  const GovernedDrawing above = drawing_at(--l, policy_fps);
  while (l > 0 && drawing_at(l - 1, policy_fps) == above) --l;
  return l;
}

double CostGovernor::cost_ratio_up(std::size_t above, std::uint32_t policy_fps) const {
  if (learned_ratio_[level_]) return *learned_ratio_[level_];
  // Nothing measured yet: assume cost grows with the frames and the pixels drawn.
  const GovernedDrawing now = drawing_at(level_, policy_fps);
  const GovernedDrawing up = drawing_at(above, policy_fps);
  const double pixels = static_cast<double>(up.smooth_pass_scale) / now.smooth_pass_scale;
  return static_cast<double>(up.fps) / now.fps * pixels * pixels;
}

std::string CostGovernor::describe(std::uint32_t policy_fps) const {
  std::string text = enabled_ ? "regulador " + app::describe(drawing(policy_fps)) : "regulador desligado";
  if (!last_window_) return text;
  text += log::format("; ciclo {}%", percent(last_window_->wall_share));
  if (last_window_->cpu_share) text += log::format(", processo {}% de um núcleo", percent(*last_window_->cpu_share));
  if (last_window_->gpu_per_frame) {
    text += log::format(", GPU {} ms por quadro", fixed(1000.0 * seconds(*last_window_->gpu_per_frame), 2));
  }
  return text + log::format(" (orçamento {}%)", percent(COST_BUDGET_SHARE));
}

}  // namespace nivora::app
