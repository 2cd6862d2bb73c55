// What the shared checks need to know about each effect kind: the layer its
// runs use, how to look into its lists during the long run, what a steady
// scene keeps busy, and how to move its clock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "nivora/core/effect.h"

namespace nivora::conformance {

// Watches one effect's lists frame by frame over the long run; reports with gtest.
class LongRunWatch {
public:
  virtual ~LongRunWatch() = default;
  virtual void after_frame(const Effect& effect, const Scene& scene, const FrameOutput& out, std::uint64_t step) = 0;
  // The run exercised what it guards.
  virtual void at_end() = 0;
};

struct EffectProfile {
  EffectKind kind;
  float width;
  float height;
  bool dock;
  double long_run_seconds;
  std::function<std::unique_ptr<LongRunWatch>()> long_run;
  // Expectations on a scene run for minutes, so the allocation check saw its lists in use.
  std::function<void(const Effect&)> busy_after_steady_frames;
  std::function<void(Effect&, std::uint64_t)> set_clock_steps;
  // Per-window storage is bounded by the layer, whatever size the windows claimed.
  std::function<void(const Effect&, const Scene&)> bounded_by_layer;
};

std::vector<EffectProfile> effect_profiles();
// Names the kind in test output.
void PrintTo(const EffectProfile& profile, std::ostream* os);

}  // namespace nivora::conformance
