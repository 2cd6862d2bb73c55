#include "effect_script.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "desktop.h"
#include "nivora/core/cursor.h"
#include "nivora/core/geom.h"
#include "nivora/core/stepping.h"

namespace nivora::render {
namespace {

constexpr std::uint64_t SCRIPT_SEED = 20'261'214;
constexpr float SCRIPT_SECONDS = 6.0f;
// Before the window drag and after it; the special action (plow, penguin,
// ...) starts at one second so its shapes are on screen in the later frame.
constexpr float KEPT_SECONDS[] = {2.0f, 5.0f};
constexpr float SPECIAL_AT_SECONDS = 1.0f;

int step_of(float seconds) { return static_cast<int>(std::lround(seconds * STEPS_PER_SECOND)); }

// The desktop's windows and cursor without its dock: on a layer this small the
// dock would hide the whole floor, where tide and snow draw most of their work.
void follow_desktop(const preview::ScriptedDesktop& desktop, Scene& scene, double t) {
  update_scene(scene, desktop.windows_at(t), false, Rect{});
  scene.corner_radius = desktop.corner_radius();
  update_scene_cursor(scene, desktop.cursor_at(t), STEP_SECONDS);
}


// Occluders that overlap each other and the frame's edges, an inverted one, an
// empty one, and more than a layer lets through: where skipping occluders a
// pixel is clear of could go wrong.
void add_occluders(FrameOutput& frame, float radius) {
  frame.occluder_radius = radius;
  frame.occluders = {{0.0f, 230.0f, 256.0f, 26.0f},  {40.0f, 40.0f, 90.0f, 60.0f},
                     {100.0f, 70.0f, 80.0f, 80.0f},  {-20.0f, 150.0f, 60.0f, 40.0f},
                     {200.0f, 10.0f, -30.0f, 50.0f}, {150.0f, 160.0f, 0.0f, 30.0f},
                     {120.5f, 180.25f, 33.3f, 17.7f}};
}

// Rows of strong ice, a band around the no-frost threshold, and empty cells.
FrameOutput frost_frame(float intensity, float radius) {
  FrameOutput frame;
  frame.pass = PASS_FROST;
  frame.params[frame_param::INTENSITY] = intensity;
  frame.params[frame_param::frost::CELL] = 8.0f;  // 32 cells over the 256-pixel layer
  add_occluders(frame, radius);
  frame.grid_cols = 32;
  frame.grid_rows = 32;
  frame.grid.resize(32 * 32);
  for (std::size_t i = 0; i < frame.grid.size(); ++i) {
    const std::size_t x = i % 32;
    const std::size_t y = i / 32;
    if (y < 8) frame.grid[i] = static_cast<std::uint8_t>((x * 37 + y * 11) % 256);
    else if (y < 16) frame.grid[i] = static_cast<std::uint8_t>((x * 2 + y * 5) % 72);
    else if (y < 24) frame.grid[i] = static_cast<std::uint8_t>(x * 8);
    else frame.grid[i] = 0;
  }
  return frame;
}

// Every shape id, rotated, on every kind of occlusion layer.
FrameOutput particles_frame(float radius) {
  const float layers[] = {LAYER_FREE, LAYER_DOCK, 1.0f, 2.0f, 3.5f, 6.0f};
  FrameOutput frame;
  frame.params[frame_param::INTENSITY] = 1.0f;
  add_occluders(frame, radius);
  for (std::uint32_t i = 0; i < 160; ++i) {
    const auto f = static_cast<float>(i);
    Instance inst;
    inst.shape = i % shape::COUNT;
    inst.pos = {std::fmod(f * 41.0f, 256.0f), std::fmod(f * 23.0f, 256.0f)};
    inst.size = 6.0f + std::fmod(f, 14.0f);
    inst.aux = 1.5f;
    inst.seed = 0.1f + std::fmod(f * 0.37f, 0.8f);
    inst.color = {0.9f, 0.8f, 0.7f, 1.0f};
    inst.rot = f * 0.3f;
    inst.layer = layers[i % std::size(layers)];
    frame.instances.push_back(inst);
  }
  return frame;
}

}  // namespace

std::vector<ScriptedFrame> scripted_frames(EffectKind kind, std::uint32_t size) {
  constexpr float scale = 1.0f;
  const preview::ScriptedDesktop desktop(size, size, scale, SCRIPT_SECONDS);
  Scene scene;
  scene.width = static_cast<float>(size);
  scene.height = static_cast<float>(size);
  scene.scale = scale;
  follow_desktop(desktop, scene, 0.0);

  EffectSeedState seeds{SCRIPT_SEED};
  auto effect = make_effect(kind, seeds, 1.0f, SnowSettings{}, scene);
  FrameOutput frame;
  StepClock clock;
  std::vector<ScriptedFrame> kept;
  const int last = step_of(KEPT_SECONDS[std::size(KEPT_SECONDS) - 1]);
  std::size_t next = 0;
  for (int k = 1; k <= last; ++k) {
    if (k == step_of(SPECIAL_AT_SECONDS)) (void)effect->special();
    follow_desktop(desktop, scene, scene.time);
    advance_frame(*effect, scene, frame, clock, STEP_SECONDS);
    if (k != step_of(KEPT_SECONDS[next])) continue;
    char name[64];
    std::snprintf(name, sizeof(name), "%s_%02d", std::string(effect_id(kind)).c_str(),
                  static_cast<int>(std::lround(KEPT_SECONDS[next] * 10.0f)));
    kept.push_back({name, frame, scale, shader_time(scene.time)});
    ++next;
  }
  return kept;
}

std::vector<ScriptedFrame> awkward_occluder_frames() {
  return {
      {"occluded_frost_a", frost_frame(1.0f, 8.0f), 1.0f, 0.0f},
      {"occluded_frost_b", frost_frame(0.6f, 0.0f), 2.0f, 3.7f},
      {"occluded_frost_c", frost_frame(1.0f, 30.0f), 0.5f, 12.25f},
      {"occluded_particles_a", particles_frame(0.0f), 1.0f, 1.5f},
      {"occluded_particles_b", particles_frame(6.0f), 1.0f, 1.5f},
      {"occluded_particles_c", particles_frame(40.0f), 1.0f, 1.5f},
  };
}

}  // namespace nivora::render
