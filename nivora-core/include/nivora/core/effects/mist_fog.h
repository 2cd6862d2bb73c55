// The fog: a coarse density grid that relaxes towards targets shaped by the
// windows, drifts sideways in bands and is cleared where the cursor passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nivora/core/grid.h"
#include "nivora/core/scene.h"

namespace nivora {

class FogField {
public:
  // Only this many front windows shape the fog, so target rebuilds stay cheap.
  static constexpr std::size_t SHAPING_WINDOWS = 12;
  // Cell size in logical pixels.
  static constexpr float CELL = 16.0f;

  // Sizes the grids to the scene, computes the targets and starts the fog at them.
  void reset(const Scene& scene);

  // Recomputes the targets from the scene's windows.
  void rebuild_targets(const Scene& scene);

  // Moves each row's departures from the targets to the right by the row's own speed,
  // then smooths them into the rows above and below; fog that matches its targets
  // stays put. `drift_phase` and `band_phase` are the slowly advancing noise coordinates.
  void drift(float dt, float drift_phase, float band_phase, std::uint32_t noise_seed);
  // Eases the density towards the targets.
  void relax(float dt);
  // Thins the fog around the cursor.
  void clear_around(Vec2 cursor, float radius, float dt);

  // The density in the renderer's byte form.
  void write_bytes(std::vector<std::uint8_t>& out) const;

  const ValueGrid& density() const { return density_; }
  const ValueGrid& targets() const { return target_; }
  float cell() const { return density_.cell(); }

private:
  ValueGrid density_;
  ValueGrid target_;
  ValueGrid scratch_;  // departures from the targets while drifting
  float height_ = 0.0f;
  float scale_ = 1.0f;  // the layer scale, within what cells can be sized for
};

}  // namespace nivora
