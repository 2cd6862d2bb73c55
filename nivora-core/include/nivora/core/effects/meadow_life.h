// The meadow along the floor: grass, flowers and seed balls, the lamb that
// grazes through it and the butterfly that visits it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "nivora/core/frame.h"
#include "nivora/core/scene.h"
#include "nivora/core/types.h"

namespace nivora {

// Flower kinds, as the flower shape knows them (the grass tuft is only drawn).
enum FlowerKind : std::uint32_t {
  FLOWER_DAISY = flower::DAISY,
  FLOWER_TULIP = flower::TULIP,
  FLOWER_CLOVER = flower::CLOVER,
  FLOWER_DANDELION = flower::DANDELION,
  FLOWER_GRASS_TUFT = flower::GRASS_TUFT,
};

// Never more flowers than this on a layer, however wide.
inline constexpr std::size_t MAX_FLOWERS = 140;

struct Flower {
  float x = 0.0f;  // stem position on the floor
  std::uint32_t kind = FLOWER_DAISY;
  float variation = 0.0f;  // 0..100
  float size = 0.0f;       // full height, pixels
  float growth = 0.0f;     // 0..1
  float sway = 0.0f;       // stem bend, -0.7..0.7
  float sway_vel = 0.0f;
  float ball_timer = 0.0f;  // seconds of full bloom before a dandelion turns into a seed ball
  float age = 0.0f;
  float lifetime = 0.0f;  // after it the flower wilts
  bool seed_ball = false;
};

struct Lamb {
  float x = 0.0f;    // body centre
  float dir = 1.0f;  // +1 walking right, -1 left
  float walk_phase = 0.0f;
  float graze = 0.0f;  // seconds of grazing left
};

enum ButterflyMode : std::uint64_t {
  BUTTERFLY_WANDERING = 0,
  BUTTERFLY_VISITING = 1,
};

struct Butterfly {
  std::uint64_t mode = BUTTERFLY_WANDERING;
  std::uint64_t target = 0;  // index into the flowers while visiting
  float target_x = 0.0f;     // that flower's stem x: indices shift when flowers go
  Vec2 pos;
  Vec2 vel;
  float age = 0.0f;
  float lifetime = 0.0f;
  float rest = 0.0f;  // seconds of rest left on a flower
  float seed = 0.0f;  // 0..100
};

// What one step of the meadow reads besides the scene.
struct MeadowStep {
  float dt = 0.0f;
  double clock = 0.0;  // effect time, seconds
  float gust = 0.0f;   // gust strength G
};

struct Meadow {
  std::optional<Butterfly> butterfly;
  std::vector<Flower> flowers;
  std::vector<float> grass;  // height per floor column, 0..1
  std::uint64_t rng = 0;
  std::optional<Lamb> lamb;
  float grass_cell = 11.0f;
  float lamb_timer = 120.0f;       // seconds until a lamb may come
  float butterfly_timer = 45.0f;   // seconds until a butterfly comes by itself
  bool call_pending = false;       // a butterfly was asked for
  std::vector<Vec2> bursts;        // where seed balls burst this step (scratch)

  // Room for the lists of a layer this size, so steady steps never allocate.
  void reserve(const Scene& scene);
  // Empties the meadow; the timers and the generator run on.
  void clear();

  std::size_t flower_limit(const Scene& scene) const;
  bool accepts_flower(float x, const Scene& scene) const;
  void plant(float x, const Scene& scene);
  // The special action: a butterfly now, or the present one stays a full lifetime more.
  void call_butterfly();

  // The passes of a step, in the order the effect runs them.
  void grow_grass(float dt, const Scene& scene);
  void age_flowers(float dt);
  void step_lamb(float dt, const Scene& scene);
  // Fills `bursts`.
  void step_flowers(const MeadowStep& step, const Scene& scene);
  void step_butterfly(float dt, const Scene& scene);

  // Grass tufts, flowers, the lamb, the butterfly.
  void render(const Scene& scene, FrameOutput& out) const;
};

}  // namespace nivora
