// The summer effect: a beach along the bottom of the layer with a slow tide,
// travelling swell and waves, foam, surges, shells, a crab, fish and a paper boat.
#pragma once

#include <cstdint>

#include "nivora/core/effect.h"
#include "nivora/core/effects/tide_state.h"

namespace nivora {

class TideEffect final : public Effect {
public:
  explicit TideEffect(const TideSeeds& seeds);

  EffectKind kind() const override { return EffectKind::tide; }
  void reset(const Scene& scene) override;
  void step(float dt, const Scene& scene) override;
  void render(const Scene& scene, FrameOutput& out) const override;
  void set_intensity(float intensity) override;
  void set_snow_settings(const SnowSettings&) override {}
  // Sends a paper boat (after the one sailing now, if any).
  bool special() override;
  // Foam droplets.
  std::uint64_t particle_count() const override { return state_.droplets.size(); }

  const TideState& state() const { return state_; }
  // Moves the effect's clock, as if it had run `steps` steps (for long-run checks).
  void set_clock_steps(std::uint64_t steps) {
    state_.clock.set_steps(steps);
    state_.follow_clock();
  }

private:
  TideState state_;
};

}  // namespace nivora
