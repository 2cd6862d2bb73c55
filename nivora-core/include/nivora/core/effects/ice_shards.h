// Pieces of ice thrown when frost around a moved window shatters or an icicle breaks off.
#pragma once

#include <cstddef>
#include <vector>

#include "nivora/core/effects/ice_field.h"
#include "nivora/core/effects/winter_state.h"
#include "nivora/core/frame.h"

namespace nivora {

struct Shard {
  float x = 0.0f;
  float y = 0.0f;
  float vx = 0.0f;
  float vy = 0.0f;
  float rot = 0.0f;
  float spin = 0.0f;  // rad/s
  float size = 0.0f;
  float life = 0.0f;
  float max_life = 0.0f;
  float layer = LAYER_FREE;
};

// A broken-off icicle before it turns into a shard.
struct FallingPiece {
  float x = 0.0f;
  float y = 0.0f;
  float vx = 0.0f;
  float vy = 0.0f;
  float length = 0.0f;
  float layer = LAYER_FREE;
};

class IceShards {
public:
  // At most this many shards come from one shattered outline.
  static constexpr std::size_t MAX_PER_SHATTER = 70;

  void clear() { shards_.clear(); }
  void reserve() { shards_.reserve(MAX_SHARDS); }
  std::size_t size() const { return shards_.size(); }
  const std::vector<Shard>& all() const { return shards_; }

  // Throws shards from randomly chosen broken cells, away from the outline's centre.
  void shatter(const Rect& outline, const std::vector<ShatterCandidate>& broken, float cell, WinterState& state);
  // Pieces longer than 2 × scale become shards; shorter ones melt away unseen.
  void add_piece(const FallingPiece& piece, WinterState& state);

  void step(float dt, const Scene& scene, const WinterState& state);
  void render(FrameOutput& out) const;

private:
  std::vector<Shard> shards_;
};

}  // namespace nivora
