// The aurora effect: light curtains and a glow on the highest windows (drawn
// by the aurora pass from the parameters set here), light snow from an
// embedded frost world without ice, and a penguin sliding along the floor.
#pragma once

#include <cstdint>

#include "nivora/core/effect.h"
#include "nivora/core/effects/frost_effect.h"
#include "nivora/core/stepping.h"

namespace nivora {

struct Penguin {
  bool active = false;
  float x = 0.0f;          // centre, pixels
  float direction = 1.0f;  // +1 sliding right, -1 left
  float time = 0.0f;       // seconds since it appeared
  float timer = 90.0f;     // seconds until the next automatic visit
  bool requested = false;
};

class AuroraEffect final : public Effect {
public:
  // The embedded frost falls with this share of the chosen snow amount...
  static constexpr float SNOW_AMOUNT_FACTOR = 0.55f;
  // ...and runs at this share of the aurora's intensity.
  static constexpr float FROST_INTENSITY_FACTOR = 0.8f;
  // At most this many windows glow.
  static constexpr std::size_t MAX_GLOW_WINDOWS = 4;

  explicit AuroraEffect(const AuroraSeeds& seeds);

  EffectKind kind() const override { return EffectKind::aurora; }
  void reset(const Scene& scene) override;
  void step(float dt, const Scene& scene) override;
  void render(const Scene& scene, FrameOutput& out) const override;
  void set_intensity(float intensity) override;
  void set_snow_settings(const SnowSettings& settings) override;
  // Calls the penguin (now, or as soon as the one sliding has left).
  bool special() override;
  std::uint64_t particle_count() const override { return frost_.particle_count(); }

  const FrostEffect& frost() const { return frost_; }
  std::uint64_t clock_steps() const { return steps_; }
  // Moves the aurora's clock and its snow's together (see FrostEffect).
  void set_clock_steps(std::uint64_t steps) {
    steps_ = steps;
    frost_.set_clock_steps(steps);
  }
  const Penguin& penguin() const { return penguin_; }
  // Seconds since reset, derived from the step count so that it stays exact.
  double clock() const { return static_cast<double>(steps_) / STEPS_PER_SECOND; }

private:
  SnowSettings reduced(const SnowSettings& settings) const;
  void step_penguin(float dt, const Scene& scene);
  void add_glow_rects(const Scene& scene, FrameOutput& out) const;

  FrostEffect frost_;
  SnowSettings raw_settings_;
  float intensity_ = 0.65f;
  std::uint64_t steps_ = 0;
  std::uint64_t rng_ = 0;
  Penguin penguin_;
};

}  // namespace nivora
