// The frost on the glass: an ice grid creeping towards targets built from the
// screen edges and the outlines of the frontmost windows.
#pragma once

#include <cstdint>
#include <vector>

#include "nivora/core/effects/winter_state.h"
#include "nivora/core/grid.h"
#include "nivora/core/scene.h"

namespace nivora {

// A cell whose ice broke when the window around it moved.
struct ShatterCandidate {
  Vec2 centre;
};

class IceField {
public:
  // Only this many front windows collect frost, so target rebuilds stay cheap.
  static constexpr std::size_t FROSTED_WINDOWS = 12;

  // Sizes every grid to the scene, builds edge and targets and gives cells
  // close to full target a head start.
  void reset(const Scene& scene, const WinterState& state);

  // The part of the targets that comes from the screen edges; depends on the band width.
  void rebuild_edges(const WinterState& state);
  void rebuild_targets(const Scene& scene, const WinterState& state);

  // Moves the ice towards the targets by `elapsed` seconds of growth or melting.
  void grow(float elapsed, float intensity);

  // Wipes along the cursor's path this step and holds the wiped cells clear.
  void wipe(const Scene& scene, float dt);

  // Clears the ice along an old window outline; cells that held enough ice to
  // break into shards are appended to `broken`.
  void shatter(const Rect& outline, float corner_radius, std::vector<ShatterCandidate>& broken);

  // Removes all ice (an embedding effect without frost on the glass).
  void clear_ice();

  const ValueGrid& ice() const { return ice_; }
  const ValueGrid& targets() const { return target_; }
  const ValueGrid& holds() const { return hold_; }
  float cell() const { return ice_.cell(); }
  // The ice in the renderer's byte form, kept current by every change.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
  float noise_at(std::size_t index) const { return noise_[index]; }
  // Rows [r0, r1) changed outside growth: refresh their bytes and let growth look at them again.
  void touch_rows(std::uint32_t r0, std::uint32_t r1);
  void refresh_bytes(std::uint32_t row);
  // Grows one row; returns whether anything in it changed (including running hold times).
  // `speed` is intensity + 0.5.
  bool grow_row(std::uint32_t row, float elapsed, float speed, float melt);

  ValueGrid ice_;
  ValueGrid target_;
  ValueGrid edge_;
  ValueGrid hold_;
  // The frost-band noise per cell: fixed for a seed, so computed once at reset.
  std::vector<float> noise_;
  std::vector<float> fresh_;
  std::vector<SceneWindow> covering_;  // targets being rebuilt, compared row by row with the current ones
  std::vector<std::uint8_t> bytes_;
  // Rows that changed in the last growth pass or since. A quiet row whose
  // neighbours are quiet too cannot change, so growth skips it.
  std::vector<std::uint8_t> row_active_;
  float last_growth_speed_ = -1.0f;
  float last_growth_elapsed_ = -1.0f;
  float width_ = 0.0f;
  float height_ = 0.0f;
};

}  // namespace nivora
