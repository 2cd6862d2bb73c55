// Spider webs woven into the inside corners where a window edge meets a taller
// neighbour (or the screen edge meets the floor).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nivora/core/effects/mist_motes.h"
#include "nivora/core/effects/mist_world.h"
#include "nivora/core/frame.h"
#include "nivora/core/scene.h"

namespace nivora {

struct Web {
  Vec2 corner;
  Vec2 dir;             // each ±1: the web spreads from the corner towards x·dir.x and upwards
  float size = 0.0f;    // pixels
  float progress = 0.0f;
  float tear = 0.0f;
  float idle = 0.0f;    // seconds since the cursor last tore it
  float seed = 0.0f;
};

class Webs {
public:
  // A busy desktop offers far fewer inside corners than this; corners beyond it get no web.
  static constexpr std::size_t MAX_WEBS = 64;

  void reserve();
  void clear() { webs_.clear(); }

  // Keeps the webs whose corners still exist, removes the others with a shower
  // of dew and weaves new webs into new corners.
  void build(const Scene& scene, MistWorld& world, Motes& motes);
  // Gives every web a random head start, as if weaving had gone on for a while.
  void start_woven(MistWorld& world);

  void step(float dt, const Scene& scene, MistWorld& world, Motes& motes);
  void render(FrameOutput& out) const;

  const std::vector<Web>& all() const { return webs_; }

private:
  void collect_corners(const Scene& scene, float tolerance);

  std::vector<Web> webs_;
  std::vector<Web> corners_;    // candidate webs of the current scene
  std::vector<Vec2> torn_at_;   // cursor positions where threads snapped this step
};

}  // namespace nivora
