// The spring effect: dandelion seeds on a gusty wind, settling on window tops,
// the dock and the floor, and the meadow that grows along the floor.
#pragma once

#include <cstdint>

#include "nivora/core/effect.h"
#include "nivora/core/stepping.h"
#include "nivora/core/effects/meadow_life.h"
#include "nivora/core/effects/meadow_seeds.h"
#include "nivora/core/effects/meadow_time.h"

namespace nivora {

// Plants a flower where each sprouted seed lies, or throws the seed back into the
// air where the meadow has no room for one; the planted seeds are then removed.
void plant_sprouts(SeedField& field, Meadow& meadow, const Scene& scene, std::uint64_t& seed_rng);

class DandelionsEffect final : public Effect {
public:
  // Steps run by reset so a layer opens with seeds already drifting and settled.
  static constexpr int PRE_RUN_STEPS = 359;

  explicit DandelionsEffect(const DandelionSeeds& seeds);

  EffectKind kind() const override { return EffectKind::dandelions; }
  void reset(const Scene& scene) override;
  void step(float dt, const Scene& scene) override;
  // Instances only: grass, flowers, the lamb, the butterfly, then the seeds.
  void render(const Scene& scene, FrameOutput& out) const override;
  void set_intensity(float intensity) override;
  void set_snow_settings(const SnowSettings&) override {}
  // Calls a butterfly.
  bool special() override;
  // The seeds, flying and landed.
  std::uint64_t particle_count() const override { return field_.seeds.size(); }

  // --- Inspection ---
  const SeedField& seeds() const { return field_; }
  const Meadow& meadow() const { return meadow_; }
  const Gust& gust() const { return gust_; }
  double clock() const { return clock_.seconds(); }
  // Moves the effect's clock, as if it had run `steps` steps (for long-run checks).
  void set_clock_steps(std::uint64_t steps) { clock_.set_steps(steps, STEP_SECONDS); }
  float intensity() const { return intensity_; }
  std::uint64_t target() const { return target_; }
  // The live seed goal for the current intensity.
  std::uint64_t goal() const { return seed_goal(target_, intensity_); }

private:
  Meadow meadow_;
  SeedField field_;
  std::uint64_t seed_rng_ = 0;
  std::uint64_t target_ = 100;
  float intensity_ = 0.65f;
  MeadowClock clock_;
  Gust gust_;
};

}  // namespace nivora
