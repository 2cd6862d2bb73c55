// An effect that simulates and draws nothing: stands in for kinds that are not built yet.
#pragma once

#include <algorithm>

#include "nivora/core/effect.h"

namespace nivora {

class IdleEffect final : public Effect {
public:
  explicit IdleEffect(EffectKind kind) : kind_(kind) {}
  EffectKind kind() const override { return kind_; }
  void reset(const Scene&) override {}
  void step(float, const Scene&) override {}
  void render(const Scene&, FrameOutput& out) const override { out.params[0] = intensity_; }
  void set_intensity(float intensity) override { intensity_ = std::clamp(intensity, 0.0f, 1.0f); }
  void set_snow_settings(const SnowSettings&) override {}
  bool special() override { return true; }
  std::uint64_t particle_count() const override { return 0; }

private:
  EffectKind kind_;
  float intensity_ = 0.0f;
};

}  // namespace nivora
