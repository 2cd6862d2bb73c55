// Dandelion seeds: drifting on the wind, landing and piling on ledges, knocked
// off by windows, gusts and the cursor, sprouting on the floor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nivora/core/frame.h"
#include "nivora/core/scene.h"
#include "nivora/core/types.h"

namespace nivora {

// A layer never holds more seeds than this; spawning and bursts stop there.
inline constexpr std::size_t MAX_SEEDS = 300;

struct Seed {
  std::uint32_t landed = 0;  // 0 flying, 1 landed
  // While landed: the top-left of the surface's rectangle at landing (floor: 0, H),
  // the seed's x relative to it, the pile under it and the surface's owner id.
  float anchor_x = 0.0f;
  float anchor_y = 0.0f;
  float offset_x = 0.0f;
  float pile = 0.0f;
  std::uint64_t surface = 0;
  Vec2 pos;
  Vec2 vel;  // pixels per second
  float rot = 0.0f;
  float size = 0.0f;   // quad half height
  float phase = 0.0f;  // [0, 100): noise offset, sprout delay, shader variation
  float age = 0.0f;    // seconds; negative marks the seed for removal
  float ground_time = 0.0f;
  float restless_after = 0.0f;  // seconds on the ground before it may leave by itself
};

// A landed seed as the others see it while they pile up.
struct PileEntry {
  std::uint64_t surface = 0;
  float x = 0.0f;
  float pile = 0.0f;
  float size = 0.0f;
};

// A floor seed that sprouted this step.
struct Sprout {
  float x = 0.0f;
  std::size_t seed = 0;  // its index in the seed list until the list is compacted
};

// Gusts of wind: idle while `wait` counts down, then one rise and fall over `len`.
struct Gust {
  float t = -1.0f;  // time into the gust; negative while none blows
  float len = 2.5f;
  float wait = 4.0f;

  void step(float dt, std::uint64_t& rng);
  // 0..1; rises and falls once per gust, 0 between gusts.
  float strength() const;
};

// What one step of the seeds reads besides the scene.
struct SeedStep {
  float dt = 0.0f;
  double clock = 0.0;  // effect time, seconds
  float gust = 0.0f;   // gust strength G
};

// Seed target for the layer's area, and the live goal for an intensity.
std::uint64_t seed_target(const Scene& scene);
std::uint64_t seed_goal(std::uint64_t target, float intensity);

struct SeedField {
  std::vector<Seed> seeds;
  float spawn_acc = 0.0f;  // fractional seeds waiting to be spawned
  // Per-step scratch, kept for its capacity.
  std::vector<PileEntry> piles;
  std::vector<Sprout> sprouts;

  void reserve();
  std::size_t landed_count() const;

  // `count` seeds anywhere in the upper 85 % of the layer, fully visible at once.
  void scatter(std::uint64_t count, const Scene& scene, std::uint64_t& rng);
  // Tops the airborne seeds up towards `goal`, entering at the left or top edge.
  void spawn(float dt, std::uint64_t goal, const Scene& scene, std::uint64_t& rng);
  // Moves, lands, lifts and sweeps every seed; fills `sprouts` with floor seeds
  // that sprouted (those are marked for removal).
  void update(const SeedStep& step, const Scene& scene, std::uint64_t& rng);
  // Throws a sprouted seed that found no room for a flower back into the air.
  void relaunch(std::size_t index, float scale, std::uint64_t& rng);
  void remove_marked();
  // Up to five new seeds at each point where a seed ball burst.
  void burst(const std::vector<Vec2>& points, float scale, std::uint64_t& rng);
  // Forgets seeds that drifted well off the layer.
  void drop_outside(const Scene& scene);

  void render(const Scene& scene, FrameOutput& out) const;

  // Height of the seed pile at x on a surface, from this step's pile list.
  float pile_height(std::uint64_t surface, float x) const;
};

}  // namespace nivora
