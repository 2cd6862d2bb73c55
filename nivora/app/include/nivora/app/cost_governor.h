// The cost governor: watches what frames cost the machine and, when they cost more
// than their budget for a few seconds, draws the smooth fields coarser and then less
// often; when frames become cheap again it climbs back. The power policy's frame
// rate stays the upper bound.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "nivora/app/event_loop.h"

namespace nivora::app {

// The environment variable that turns the governor off ("off" or "0"), so the
// program's full cost can be measured.
inline constexpr const char* GOVERNOR_VARIABLE = "NIVORA_GOVERNOR";

// Frames may use this share of one processor core (and of the GPU) on average.
inline constexpr double COST_BUDGET_SHARE = 0.25;
// Cost is judged over windows of this length.
inline constexpr Duration GOVERNOR_WINDOW = std::chrono::seconds(1);
// After the drawing starts anew (new layers, another effect) frames cost more for a
// while: programs are compiled as shapes first appear and the effect fills its scene.
// Frames of this time are not judged, so a start never decides the level.
inline constexpr Duration GOVERNOR_SETTLE_TIME = std::chrono::seconds(4);
// Windows in a row over budget before stepping down.
inline constexpr int STEP_DOWN_WINDOWS = 3;
// Windows in a row in which the next level up is expected to fit before stepping up.
inline constexpr int STEP_UP_WINDOWS = 10;
// The next level up must be expected to cost at most this share of the budget, so a
// cost just under the budget does not step up into one just over it.
inline constexpr double STEP_UP_MARGIN = 0.8;
// Bounds of the learned cost ratio between a level and the one above it.
inline constexpr double MIN_STEP_COST_RATIO = 1.0;
inline constexpr double MAX_STEP_COST_RATIO = 8.0;

// What a level draws: the smooth fields' resolution share and the most frames a
// second (never more than the power policy allows).
struct GovernorLevel {
  float smooth_pass_scale = 1.0f;
  std::uint32_t max_fps = 30;
};

// From the finest to the cheapest: first coarser smooth fields, then fewer frames.
inline constexpr std::array<GovernorLevel, 5> GOVERNOR_LEVELS{{
    {1.0f, 30},
    {0.5f, 30},
    {0.5f, 20},
    {0.5f, 15},
    {0.5f, 10},
}};

// What drawing looks like at a level under a policy's frame rate.
struct GovernedDrawing {
  std::uint32_t fps = 30;
  float smooth_pass_scale = 1.0f;

  bool operator==(const GovernedDrawing&) const = default;
};

// "20 quadros/s, campos suaves a 50%".
std::string describe(const GovernedDrawing& drawing);

// What one frame cost, from the start of the tick to the end of the last present:
// the loop's wall time (long on a busy machine even when this program uses little),
// the process's processor time where the system tells it (more than the wall time
// when a software rasteriser draws on several threads), and the GPU time of its work
// where the backend measures it. The dearest of the three is judged.
struct FrameCost {
  Duration wall{};
  std::optional<Duration> cpu;
  std::optional<Duration> gpu;
};

// False when `value` (the governor variable's value, null when unset) asks for no
// governor.
bool governor_enabled(const char* value);

class CostGovernor {
public:
  explicit CostGovernor(bool enabled) : enabled_(enabled) {}

  bool enabled() const { return enabled_; }

  // Counts a frame that started at `start` and cost `cost`; when it closes a window,
  // decides whether to step. A step is logged once and applies from the next frame.
  void frame(Instant start, const FrameCost& cost, std::uint32_t policy_fps);

  // Forgets the window in progress: idle time is not a cheap frame.
  void pause();

  // The drawing starts anew at `now`: the frames of the next GOVERNOR_SETTLE_TIME are
  // not judged.
  void settle(Instant now);

  GovernedDrawing drawing(std::uint32_t policy_fps) const;
  std::size_t level() const { return level_; }

  // The state for the statistics line: the level's drawing and the last window's
  // costs, e.g. "regulador 20 quadros/s, campos suaves a 50%; ciclo 12.00%, processo
  // 18.40% de um núcleo, GPU 3.10 ms por quadro (orçamento 25.00%)".
  std::string describe(std::uint32_t policy_fps) const;

private:
  // Shares of one core (or of the GPU's time) over a window.
  struct WindowCost {
    double wall_share = 0.0;
    std::optional<double> cpu_share;
    std::optional<double> gpu_share;
    std::optional<Duration> gpu_per_frame;
    double share() const {
      return std::max({wall_share, cpu_share.value_or(0.0), gpu_share.value_or(0.0)});
    }
  };

  void judge(const WindowCost& window, std::uint32_t policy_fps);
  void step_to(std::size_t level, double cost_share, std::uint32_t policy_fps);
  // The next level down (or up) whose drawing differs under this policy, if any.
  std::optional<std::size_t> level_below(std::uint32_t policy_fps) const;
  std::optional<std::size_t> level_above(std::uint32_t policy_fps) const;
  // How much more the level above is expected to cost than this one.
  double cost_ratio_up(std::size_t above, std::uint32_t policy_fps) const;

  bool enabled_;
  std::size_t level_ = 0;

  // Frames starting before this are not judged.
  std::optional<Instant> judge_from_;
  // The window in progress.
  std::optional<Instant> window_start_;
  Duration window_wall_{};
  Duration window_cpu_{};
  Duration window_gpu_{};
  std::uint32_t window_frames_ = 0;
  std::uint32_t window_cpu_frames_ = 0;
  std::uint32_t window_gpu_frames_ = 0;
  std::optional<WindowCost> last_window_;

  int windows_over_ = 0;
  double over_share_sum_ = 0.0;
  int windows_fitting_above_ = 0;
  // Set after a step down: the cost share seen on the level left, until the first
  // window on the new level tells how much the step saved.
  std::optional<double> share_before_step_;
  // Per level: the cost of the level above divided by this level's, as measured by
  // the last step down to it.
  std::array<std::optional<double>, GOVERNOR_LEVELS.size()> learned_ratio_{};
};

}  // namespace nivora::app
