#include "nivora/app/frame_stats.h"

#include <cstdio>

#include "nivora/log.h"

namespace nivora::app {

std::string fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

void FrameStats::frame(Instant now, Duration work, std::uint32_t fps_limit, std::uint64_t particles,
                       const CostGovernor& governor) {
  if (!enabled_) return;
  if (!window_start_) window_start_ = now;
  ++frames_;
  work_ += work;
  const Duration window = now - *window_start_;
  if (window < STATS_WINDOW) return;
  const double w = std::chrono::duration<double>(window).count();
  const double t = std::chrono::duration<double>(work_).count();
  const double n = frames_;
  log::info("nivora_app::app",
            "stats: {} quadros/s (limite {}), {} ms de CPU por quadro, {}% de um núcleo no ciclo, {} partículas; {}",
            fixed(n / w, 1), fps_limit, fixed(1000.0 * t / n, 2), fixed(100.0 * t / w, 2), particles,
            governor.describe(fps_limit));
  frames_ = 0;
  work_ = Duration{};
  window_start_.reset();
}

}  // namespace nivora::app
