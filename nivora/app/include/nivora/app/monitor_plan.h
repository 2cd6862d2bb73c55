// Which monitors get a layer of their own. Every layer costs a full-screen surface
// and its textures, and every one is drawn each frame, so a desktop that reports a
// flood of monitors (mirrored outputs, the same monitor many times, a monitor inside
// another) or monitors larger than any display would otherwise take gigabytes and
// make every frame slow. Plain value code, the same on every window system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "nivora/app/platform.h"

namespace nivora::app {

// At most this many layers...
inline constexpr std::size_t MAX_LAYERS = 16;
// ...with at most this many surface pixels together: two 4K monitors.
inline constexpr std::uint64_t MAX_LAYER_PIXELS = std::uint64_t{2} * 3840 * 2160;

struct MonitorPlan {
  std::vector<MonitorInfo> layered;  // the monitors that get a layer, in the platform's order
  std::vector<std::string> merged;   // names of monitors inside one that has a layer, or around it
  std::vector<std::string> refused;  // names of monitors beyond the layer count or the pixel budget
};

// The surface pixels a monitor's layer needs.
std::uint64_t layer_pixels(const MonitorInfo& monitor);

// Chooses the layered monitors: the primary one (or one around it) first, then the
// larger before the smaller, then in the platform's order. A monitor that lies inside a chosen one (an
// identical one included), or contains it, is merged into it: that layer already
// draws there. The others are chosen while the layer count and the pixel budget
// allow; a monitor too large for the budget alone gets no layer (a layer is drawn
// pixel for pixel onto its window, so a smaller one would cover only part of it).
// The same list always gives the same plan.
MonitorPlan plan_monitors(std::span<const MonitorInfo> monitors);

}  // namespace nivora::app
