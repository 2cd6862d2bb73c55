// Icicles hanging under windows: they grow, drip when the cursor comes near,
// break off when their window is dragged fast and fall when it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nivora/core/effects/ice_shards.h"
#include "nivora/core/effects/winter_state.h"
#include "nivora/core/frame.h"
#include "nivora/core/scene.h"

namespace nivora {

struct Icicle {
  Rect owner_rect;  // when last seen
  std::uint64_t owner = 0;
  float offset = 0.0f;  // x from the owner's left edge
  float length = 0.0f;
  float max_length = 0.0f;
  float seed = 0.0f;  // wobble phase
};

// A melt-water drop falling from an icicle.
using Drop = FadingParticle;

class Icicles {
public:
  void clear() {
    icicles_.clear();
    drops_.clear();
  }
  void clear_icicles() { icicles_.clear(); }
  void reserve();
  std::size_t size() const { return icicles_.size(); }
  std::size_t drop_count() const { return drops_.size(); }
  const std::vector<Icicle>& all() const { return icicles_; }
  const std::vector<Drop>& drops() const { return drops_; }

  // Owners, spawning (when enabled), growth and melting, then the drops.
  void step(float dt, const Scene& scene, WinterState& state, IceShards& shards);

  void render_icicles(const Scene& scene, const WinterState& state, FrameOutput& out) const;
  void render_drops(FrameOutput& out) const;

private:
  void follow_owners(float dt, const Scene& scene, WinterState& state, IceShards& shards);
  void spawn(float dt, const Scene& scene, WinterState& state);
  void grow_and_melt(float dt, const Scene& scene, WinterState& state);
  void move_drops(float dt, const Scene& scene);

  std::vector<Icicle> icicles_;
  std::vector<FallingPiece> pieces_;  // broken off this step, not yet shards
  std::vector<Drop> drops_;
};

}  // namespace nivora
