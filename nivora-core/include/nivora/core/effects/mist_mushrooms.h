// Mushrooms growing on window tops and on the floor: they grow, wobble when
// the cursor bumps them, wither into spores and fall when their window moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nivora/core/effects/mist_motes.h"
#include "nivora/core/effects/mist_world.h"
#include "nivora/core/frame.h"
#include "nivora/core/scene.h"

namespace nivora {

struct Mushroom {
  Rect owner;  // the owner's rectangle when planted; never updated
  std::uint64_t owner_id = 0;
  float offset_x = 0.0f;  // from owner.x
  float size = 0.0f;
  float full_size = 0.0f;
  float seed = 0.0f;
  float wobble = 0.0f;
  float age = 0.0f;
  float lifetime = 0.0f;

  float x() const { return owner.x + offset_x; }
};

class Mushrooms {
public:
  // The limit at full intensity.
  static constexpr std::size_t MAX_MUSHROOMS = 20;

  static std::size_t limit(float intensity);

  void reserve() { mushrooms_.reserve(MAX_MUSHROOMS); }
  void clear() { mushrooms_.clear(); }

  // Plants one mushroom on a random ledge long enough for it; a pre-grown one
  // starts part grown and part way through its life.
  void plant(const Scene& scene, MistWorld& world, bool pre_grown);
  void step(float dt, const Scene& scene, MistWorld& world, Motes& motes);
  // The hedgehog eats the floor mushrooms within reach of `mouth_x`.
  void eat_floor_near(float mouth_x, float reach, MistWorld& world, Motes& motes);
  void render(const Scene& scene, const MistWorld& world, FrameOutput& out) const;

  const std::vector<Mushroom>& all() const { return mushrooms_; }
  std::size_t size() const { return mushrooms_.size(); }

private:
  std::vector<Mushroom> mushrooms_;
};

}  // namespace nivora
