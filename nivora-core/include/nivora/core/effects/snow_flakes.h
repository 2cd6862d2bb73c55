// Falling snowflakes: spawned above the layer, drifting with a sway, pushed by
// the cursor and settling on the ground they cross.
#pragma once

#include <cstddef>
#include <vector>

#include "nivora/core/effects/snow_caps.h"
#include "nivora/core/effects/winter_state.h"
#include "nivora/core/frame.h"
#include "nivora/core/scene.h"

namespace nivora {

struct Flake {
  float x = 0.0f;
  float y = 0.0f;
  float vx = 0.0f;
  float vy = 0.0f;
  float size = 0.0f;   // half size in pixels
  float phase = 0.0f;  // 0..100, sway and shape variation
};

// How many flakes a layer of this size keeps in the air.
std::size_t flake_target(float width, float height, const WinterState& state);

class SnowFlakes {
public:
  void clear() {
    flakes_.clear();
    accumulator_ = 0.0f;
  }
  void reserve() { flakes_.reserve(MAX_FLAKES); }
  std::size_t size() const { return flakes_.size(); }
  const std::vector<Flake>& all() const { return flakes_; }

  // Half the target already in the air, anywhere on the layer.
  void seed_initial(const Scene& scene, WinterState& state);
  void spawn(float dt, const Scene& scene, WinterState& state);
  void move_and_land(float dt, const Scene& scene, const SnowGround& ground, SnowCaps& caps, const WinterState& state);

  void render(FrameOutput& out) const;

private:
  std::vector<Flake> flakes_;
  float accumulator_ = 0.0f;
};

}  // namespace nivora
