// The autumn effect: a low fog drifting over the desktop, and a small woodland
// of webs, mushrooms, spiders and a hedgehog.
#pragma once

#include <cstdint>

#include "nivora/core/effect.h"
#include "nivora/core/effects/mist_critters.h"
#include "nivora/core/effects/mist_fog.h"
#include "nivora/core/effects/mist_motes.h"
#include "nivora/core/effects/mist_mushrooms.h"
#include "nivora/core/effects/mist_webs.h"
#include "nivora/core/effects/mist_world.h"

namespace nivora {

class MistEffect final : public Effect {
public:
  // A burst of scene changes recomputes the fog targets at most this often.
  static constexpr float TARGET_REFRESH_SECONDS = 0.4f;
  // Radius of the cursor's clearing, in logical pixels.
  static constexpr float CLEAR_RADIUS = 120.0f;

  explicit MistEffect(const MistSeeds& seeds);

  EffectKind kind() const override { return EffectKind::mist; }
  void reset(const Scene& scene) override;
  void step(float dt, const Scene& scene) override;
  void render(const Scene& scene, FrameOutput& out) const override;
  void set_intensity(float intensity) override;
  void set_snow_settings(const SnowSettings&) override {}
  // Calls the hedgehog.
  bool special() override;
  std::uint64_t particle_count() const override { return 0; }

  // --- Inspection ---
  float intensity() const { return world_.intensity; }
  // Seconds of simulated time since the effect was created.
  double clock() const;
  // Moves the effect's clock, as if it had run `steps` steps (for long-run checks).
  void set_clock_steps(std::uint64_t steps) { steps_ = steps; }
  const FogField& fog() const { return fog_; }
  const Webs& webs() const { return webs_; }
  const Mushrooms& mushrooms() const { return mushrooms_; }
  const Spiders& spiders() const { return spiders_; }
  const HedgehogWalk& hedgehog() const { return hedgehog_; }
  const Motes& motes() const { return motes_; }
  bool targets_stale() const { return targets_stale_; }

private:
  void refresh_targets_when_due(float dt, const Scene& scene);
  void plant_when_due(float dt, const Scene& scene);

  MistWorld world_;
  FogField fog_;
  Webs webs_;
  Mushrooms mushrooms_;
  Spiders spiders_;
  HedgehogWalk hedgehog_;
  Motes motes_;
  std::uint32_t noise_seed_ = 0;
  // Whole steps taken and the step length: the drift clock is derived from them
  // so it stays exact however long the effect runs.
  std::uint64_t steps_ = 0;
  float step_seconds_ = 1.0f / 30.0f;
  float mushroom_timer_ = 2.0f;
  float refresh_time_ = 0.0f;
  bool targets_stale_ = true;
};

}  // namespace nivora
