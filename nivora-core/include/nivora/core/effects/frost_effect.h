// The frost effect: ice on the glass, falling and lying snow, icicles, shards
// and the snowplow. Other winter effects embed it whole and drive it through
// the same operations plus the embedding hooks below.
#pragma once

#include <cstdint>
#include <vector>

#include "nivora/core/effect.h"
#include "nivora/core/effects/ice_field.h"
#include "nivora/core/effects/ice_shards.h"
#include "nivora/core/effects/icicles.h"
#include "nivora/core/effects/snow_caps.h"
#include "nivora/core/effects/snow_clumps.h"
#include "nivora/core/effects/snow_flakes.h"
#include "nivora/core/effects/snowplow.h"
#include "nivora/core/effects/winter_state.h"

namespace nivora {

class FrostEffect final : public Effect {
public:
  // A burst of scene changes rebuilds the ice targets at most this often.
  static constexpr float TARGET_REBUILD_SECONDS = 0.5f;

  explicit FrostEffect(const FrostSeeds& seeds);

  EffectKind kind() const override { return EffectKind::frost; }
  void reset(const Scene& scene) override;
  void step(float dt, const Scene& scene) override;
  void render(const Scene& scene, FrameOutput& out) const override;
  void set_intensity(float intensity) override;
  void set_snow_settings(const SnowSettings& settings) override;
  // Calls the snowplow.
  bool special() override;
  // Ice shards plus snow clumps.
  std::uint64_t particle_count() const override;

  // --- Embedding hooks ---
  // Without growth the ice grid stays as it is (empty after clear_ice).
  void set_grid_growth(bool enabled) { grid_growth_ = enabled; }
  bool grid_growth() const { return grid_growth_; }
  void clear_ice() { ice_.clear_ice(); }
  // Everything but the ice pass, in drawing order: snow segments, icicles,
  // flakes, clumps, smoke, plow pile and plow, drops, shards.
  void render_winter(const Scene& scene, FrameOutput& out) const;
  // Floor snow at x, interpolated as landing flakes see it; 0 without floor snow.
  float floor_snow_height(float x) const;
  // Multiplies the floor columns between x0 and x1 (ends included) by `factor`.
  void flatten_floor(float x0, float x1, float factor);

  // --- Long runs ---
  // Steps since reset, and moving that count: how the clock is read and how a
  // run of weeks is reproduced without stepping through it.
  std::uint64_t clock_steps() const { return state_.steps; }
  void set_clock_steps(std::uint64_t steps) { state_.steps = steps; }

  // --- Inspection ---
  const SnowSettings& snow_settings() const { return state_.settings; }
  float intensity() const { return state_.intensity; }
  double clock() const { return state_.clock(); }
  float spacing() const { return state_.spacing; }
  float max_cap_height() const { return state_.max_cap_height(); }
  const IceField& ice() const { return ice_; }
  const SnowCaps& caps() const { return caps_; }
  const SnowFlakes& flakes() const { return flakes_; }
  const SnowClumps& clumps() const { return clumps_; }
  const IceShards& shards() const { return shards_; }
  const Icicles& icicles() const { return icicles_; }
  const Snowplow& plow() const { return plow_; }

private:
  void shatter_moved_windows(const Scene& scene);
  void rebuild_targets_when_due(float dt, const Scene& scene);

  WinterState state_;
  IceField ice_;
  SnowCaps caps_;
  SnowGround ground_;
  SnowFlakes flakes_;
  SnowClumps clumps_;
  IceShards shards_;
  Icicles icicles_;
  Snowplow plow_;
  std::vector<ShatterCandidate> broken_;

  bool grid_growth_ = true;
  bool band_changed_ = false;
  bool targets_pending_ = false;
  float target_timer_ = 0.0f;
  std::uint64_t step_counter_ = 0;
};

}  // namespace nivora
