// The small things the woodland sheds: dew drops, spore puffs and falling mushrooms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nivora/core/effects/mist_world.h"
#include "nivora/core/frame.h"

namespace nivora {

struct Mote {
  std::uint32_t kind = shape::DROPLET;  // DROPLET (dew), FLAKE (spore) or MUSHROOM (falling)
  Vec2 pos;
  Vec2 vel;
  float life = 0.0f;
  float max_life = 0.0f;
  float size = 0.0f;
  float data = 0.0f;  // a falling mushroom's seed, otherwise the red component
  float green = 0.0f;
  float blue = 0.0f;
  float layer = LAYER_FREE;
};

class Motes {
public:
  // Dew and spores are added while fewer than this many motes exist; falling mushrooms one fewer.
  static constexpr std::size_t LIMIT = 161;

  void reserve() { motes_.reserve(LIMIT); }
  void clear() { motes_.clear(); }

  // n dew drops scattered around (x, y).
  void dew(MistWorld& world, float x, float y, int n);
  // n spores puffed up from (x, y).
  void spores(MistWorld& world, float x, float y, int n, float layer);
  // A mushroom knocked off its window, starting at its cap position.
  void falling_mushroom(MistWorld& world, Vec2 at, float size, float seed);

  void step(float dt, const MistWorld& world);
  void render(FrameOutput& out) const;

  const std::vector<Mote>& all() const { return motes_; }
  std::size_t size() const { return motes_.size(); }

private:
  std::vector<Mote> motes_;
};

}  // namespace nivora
