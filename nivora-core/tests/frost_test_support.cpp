#include "frost_test_support.h"

#include <numeric>

#include "nivora/core/geom.h"
#include "nivora/core/stepping.h"

namespace nivora::frost_test {

Scene desktop(float width, float height, float scale) {
  Scene scene;
  scene.width = width;
  scene.height = height;
  scene.scale = scale;
  scene.corner_radius = 8.0f * scale;
  compute_edges(scene);
  return scene;
}

void show_windows(Scene& scene, const std::vector<SceneWindow>& windows) {
  update_scene(scene, windows, scene.dock_present, scene.dock);
}

void show_dock(Scene& scene, const Rect& dock) { update_scene(scene, scene.windows, true, dock); }

void place_cursor(Scene& scene, Vec2 at, Vec2 velocity) {
  scene.cursor_present = true;
  scene.cursor = at;
  scene.cursor_velocity = velocity;
}

std::unique_ptr<FrostEffect> make_frost(const Scene& scene, std::uint64_t seed, const SnowSettings& snow,
                                        float intensity) {
  auto frost = std::make_unique<FrostEffect>(derive_frost_seeds(seed));
  frost->set_intensity(intensity);
  frost->set_snow_settings(snow);
  frost->reset(scene);
  return frost;
}

void run_steps(Effect& effect, Scene& scene, int steps) {
  for (int i = 0; i < steps; ++i) run_step(effect, scene);
}

float total_snow(const SnowCap& cap) { return std::accumulate(cap.heights.begin(), cap.heights.end(), 0.0f); }

float ice_at(const FrostEffect& frost, float x, float y) {
  const ValueGrid& ice = frost.ice().ice();
  return ice.at(static_cast<std::uint32_t>(x / ice.cell()), static_cast<std::uint32_t>(y / ice.cell()));
}

}  // namespace nivora::frost_test
