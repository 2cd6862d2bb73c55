// Lumps of snow that fall when a window sheds or loses its cap, or that the
// snowplow throws up; they settle again where they land.
#pragma once

#include <cstddef>
#include <vector>

#include "nivora/core/effects/snow_caps.h"
#include "nivora/core/effects/winter_state.h"
#include "nivora/core/frame.h"

namespace nivora {

struct Clump {
  float x = 0.0f;
  float y = 0.0f;
  float vx = 0.0f;
  float vy = 0.0f;
  float size = 0.0f;
  float life = 0.0f;
  float seed_value = 4.0f;  // drawn as 31 × this
  float layer = LAYER_FREE;
};

class SnowClumps {
public:
  void clear() { clumps_.clear(); }
  void reserve() { clumps_.reserve(MAX_CLUMPS); }
  std::size_t size() const { return clumps_.size(); }
  bool full() const { return clumps_.size() >= MAX_CLUMPS; }
  const std::vector<Clump>& all() const { return clumps_; }

  // Adds a clump unless the list is full.
  void add(const Clump& clump);

  // Every column of a removed cap higher than `scale` falls as a clump.
  void drop_cap(const SnowCap& cap, WinterState& state);
  // A cap whose owner moved by `displacement` in dt sheds part of each column when fast enough.
  void shed(SnowCap& cap, Vec2 displacement, float dt, float layer, WinterState& state);

  // Gravity and drag, then landing on the ground (the deposit ignores the snow speed setting).
  void step(float dt, const Scene& scene, const SnowGround& ground, SnowCaps& caps, const WinterState& state);

  void render(FrameOutput& out) const;

private:
  std::vector<Clump> clumps_;
};

}  // namespace nivora
