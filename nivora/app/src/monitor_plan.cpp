#include "nivora/app/monitor_plan.h"

#include <algorithm>
#include <numeric>

#include "nivora/app/layer.h"

namespace nivora::app {
namespace {

bool contains(const RectF64& outer, const RectF64& inner) {
  return outer.x <= inner.x && outer.y <= inner.y && outer.x + outer.w >= inner.x + inner.w &&
         outer.y + outer.h >= inner.y + inner.h;
}

bool nested(const RectF64& a, const RectF64& b) { return contains(a, b) || contains(b, a); }

}  // namespace

std::uint64_t layer_pixels(const MonitorInfo& monitor) {
  return std::uint64_t{whole_pixels(monitor.rect.w * monitor.pixel_factor)} *
         whole_pixels(monitor.rect.h * monitor.pixel_factor);
}

MonitorPlan plan_monitors(std::span<const MonitorInfo> monitors) {
  // A monitor around the primary one draws wherever the primary would, and more.
  std::vector<RectF64> primaries;
  for (const MonitorInfo& m : monitors) {
    if (m.primary) primaries.push_back(m.rect);
  }
  std::vector<bool> first(monitors.size(), false);
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    first[i] = std::any_of(primaries.begin(), primaries.end(),
                           [&](const RectF64& p) { return contains(monitors[i].rect, p); });
  }
  std::vector<std::size_t> order(monitors.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (first[a] != first[b]) return static_cast<bool>(first[a]);
    const std::uint64_t pixels_a = layer_pixels(monitors[a]);
    const std::uint64_t pixels_b = layer_pixels(monitors[b]);
    if (pixels_a != pixels_b) return pixels_a > pixels_b;
    return monitors[a].primary && !monitors[b].primary;
  });

  MonitorPlan plan;
  std::vector<std::size_t> chosen;
  std::uint64_t pixels = 0;
  for (const std::size_t i : order) {
    const MonitorInfo& m = monitors[i];
    const bool covered = std::any_of(chosen.begin(), chosen.end(),
                                     [&](std::size_t c) { return nested(monitors[c].rect, m.rect); });
    if (covered) {
      plan.merged.push_back(m.name);
      continue;
    }
    const std::uint64_t cost = layer_pixels(m);
    if (chosen.size() == MAX_LAYERS || cost > MAX_LAYER_PIXELS - pixels) {
      plan.refused.push_back(m.name);
      continue;
    }
    pixels += cost;
    chosen.push_back(i);
  }
  std::sort(chosen.begin(), chosen.end());
  for (const std::size_t i : chosen) plan.layered.push_back(monitors[i]);
  return plan;
}

}  // namespace nivora::app
