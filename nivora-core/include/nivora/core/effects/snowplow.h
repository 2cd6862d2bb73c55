// The snowplow: drives along the bottom of the layer when called or when the
// floor snow is deep, pushing it into a pile, spraying clumps and puffing smoke.
#pragma once

#include <cstddef>
#include <vector>

#include "nivora/core/effects/snow_caps.h"
#include "nivora/core/effects/snow_clumps.h"
#include "nivora/core/effects/winter_state.h"
#include "nivora/core/frame.h"
#include "nivora/core/scene.h"

namespace nivora {

// A puff of the plow's exhaust.
using SmokePuff = FadingParticle;

class Snowplow {
public:
  static constexpr float FIRST_CHECK_SECONDS = 20.0f;
  static constexpr float REST_SECONDS = 60.0f;

  void reset();
  void reserve() { smoke_.reserve(MAX_SMOKE_PUFFS); }
  // Starts the next pass as soon as the plow is idle, whatever auto_plow says.
  void request() { requested_ = true; }

  bool active() const { return active_; }
  bool requested() const { return requested_; }
  float x() const { return x_; }
  float direction() const { return direction_; }
  float timer() const { return timer_; }
  // Size of the pushed snow pile in pixels.
  float pile_size(float scale) const;
  const std::vector<SmokePuff>& smoke() const { return smoke_; }

  // The plow itself, then the smoke (which also drifts while the plow is idle).
  void step(float dt, const Scene& scene, SnowCaps& caps, SnowClumps& clumps, WinterState& state);

  void render_smoke(FrameOutput& out) const;
  void render_plow(const Scene& scene, const WinterState& state, FrameOutput& out) const;

private:
  bool should_start(const Scene& scene, const SnowCaps& caps, const WinterState& state) const;
  void start(const Scene& scene, WinterState& state);
  void drive(float dt, const Scene& scene, SnowCaps& caps, SnowClumps& clumps, WinterState& state);
  void move_smoke(float dt, float scale);

  bool active_ = false;
  bool requested_ = false;
  float x_ = 0.0f;
  float direction_ = 1.0f;
  float speed_ = 0.0f;
  float pile_ = 0.0f;  // area in square pixels
  float smoke_accumulator_ = 0.0f;
  float timer_ = FIRST_CHECK_SECONDS;
  std::vector<SmokePuff> smoke_;
};

}  // namespace nivora
