// What an effect hands the renderer each frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "nivora/core/types.h"

namespace nivora {

// Shape ids; the numbers are the shader's.
namespace shape {
inline constexpr std::uint32_t SEED = 0;
inline constexpr std::uint32_t SHARD = 1;
inline constexpr std::uint32_t DROPLET = 2;
inline constexpr std::uint32_t CRUST = 3;
inline constexpr std::uint32_t ICICLE = 4;
inline constexpr std::uint32_t FLAKE = 5;
inline constexpr std::uint32_t PLOW = 6;
inline constexpr std::uint32_t SNOW_SEGMENT = 7;
inline constexpr std::uint32_t SHELL = 8;
inline constexpr std::uint32_t STARFISH = 9;
inline constexpr std::uint32_t PEBBLE = 10;
inline constexpr std::uint32_t CRAB = 11;
inline constexpr std::uint32_t BOAT = 12;
inline constexpr std::uint32_t FISH = 13;
inline constexpr std::uint32_t WEB = 14;
inline constexpr std::uint32_t MUSHROOM = 15;
inline constexpr std::uint32_t HEDGEHOG = 16;
inline constexpr std::uint32_t SPIDER = 17;
inline constexpr std::uint32_t PENGUIN = 18;
inline constexpr std::uint32_t BUTTERFLY = 19;
inline constexpr std::uint32_t FLOWER = 20;
inline constexpr std::uint32_t LAMB = 21;
inline constexpr std::uint32_t COUNT = 22;
}  // namespace shape

// Occlusion depth of an instance: how many leading occluders may hide it.
inline constexpr float LAYER_DOCK = 0.0f;           // nothing hides it
inline constexpr float LAYER_FREE = 1'000'000.0f;   // every occluder hides it
// An instance on window k of Scene::windows is hidden by the dock and the k windows in front.
inline constexpr float layer_of_window_index(std::size_t k) { return static_cast<float>(k + 1); }

// One particle quad; 48 bytes in the shader's vertex layout.
struct Instance {
  Vec2 pos;          // quad centre, layer pixels
  float size = 0.0f; // half height in pixels
  float rot = 0.0f;  // radians
  Rgba color;        // straight RGBA, or per-shape data
  std::uint32_t shape = 0;
  float seed = 0.0f;
  float aux = 0.0f;  // aspect for stretched shapes, else per-shape data
  float layer = LAYER_FREE;
};

static_assert(sizeof(Instance) == 48, "Instance must match the shader's 48-byte layout");
static_assert(offsetof(Instance, pos) == 0);
static_assert(offsetof(Instance, size) == 8);
static_assert(offsetof(Instance, rot) == 12);
static_assert(offsetof(Instance, color) == 16);
static_assert(offsetof(Instance, shape) == 32);
static_assert(offsetof(Instance, seed) == 36);
static_assert(offsetof(Instance, aux) == 40);
static_assert(offsetof(Instance, layer) == 44);

// Full-screen pass run before the particles.
enum Pass : std::uint8_t {
  PASS_FROST = 0,
  PASS_AURORA = 1,
  PASS_TIDE = 2,
  PASS_MIST = 3,
  PASS_NONE = 255,
};

// At most this many rects and occluders reach the shader.
inline constexpr std::size_t MAX_SHADER_RECTS = 32;

struct FrameOutput {
  std::vector<Instance> instances;  // drawing order: later over earlier
  std::vector<std::uint8_t> grid;   // row-major, row 0 at the top
  std::vector<Rect> rects;
  std::vector<Rect> occluders;
  std::array<float, 8> params{};  // [0] is also the shader's intensity
  std::uint32_t grid_cols = 0;
  std::uint32_t grid_rows = 0;
  float occluder_radius = 0.0f;
  std::uint8_t pass = PASS_NONE;

  // Empties the frame for the next render, keeping list capacities.
  void clear() {
    instances.clear();
    grid.clear();
    rects.clear();
    occluders.clear();
    params = {};
    grid_cols = 0;
    grid_rows = 0;
    pass = PASS_NONE;
  }
};

}  // namespace nivora
