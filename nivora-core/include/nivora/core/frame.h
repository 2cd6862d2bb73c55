// What an effect hands the renderer each frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "nivora/core/shader_contract.h"
#include "nivora/core/types.h"

namespace nivora {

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

struct FrameOutput {
  std::vector<Instance> instances;  // drawing order: later over earlier
  std::vector<std::uint8_t> grid;   // row-major, row 0 at the top
  std::vector<Rect> rects;
  std::vector<Rect> occluders;
  std::array<float, frame_param::COUNT> params{};  // slots in frame_param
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
