// Optional frame statistics: one log line about every ten seconds of running frames.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "nivora/app/cost_governor.h"
#include "nivora/app/event_loop.h"

namespace nivora::app {

inline constexpr Duration STATS_WINDOW = std::chrono::seconds(10);

// `v` with exactly `decimals` decimals, as the log's figures are written.
std::string fixed(double v, int decimals);

class FrameStats {
public:
  explicit FrameStats(bool enabled) : enabled_(enabled) {}

  bool enabled() const { return enabled_; }

  // Counts one running frame that took `work` (start of the tick to the end of
  // drawing) and logs the "stats:" line, with the governor's state, when the window
  // is full.
  void frame(Instant now, Duration work, std::uint32_t fps_limit, std::uint64_t particles,
             const CostGovernor& governor);

private:
  bool enabled_;
  std::uint32_t frames_ = 0;
  Duration work_{};
  std::optional<Instant> window_start_;
};

}  // namespace nivora::app
