// GPU time of the mist pass on the headless OpenGL backend (llvmpipe here), as
// a ratio to a plain clear measured in the same run: on the renderer
// benchmark's desktop (uniform fog, a dock and six windows) and on a desktop
// the mist effect itself fills (20 windows, its fog grid and woodland).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "nivora/core/effects/mist_effect.h"
#include "nivora/core/geom.h"
#include "nivora/core/rng.h"
#include "nivora/core/stepping.h"
#include "headless_gpu.h"

namespace nivora::render {
namespace {

constexpr std::uint32_t WIDTH = 960;
constexpr std::uint32_t HEIGHT = 540;

// The renderer benchmark's desktop: a dock along the bottom, six overlapping windows, fog everywhere.
FrameOutput uniform_fog_frame() {
  const auto w = static_cast<float>(WIDTH);
  const auto h = static_cast<float>(HEIGHT);
  FrameOutput frame;
  frame.params[0] = 1.0f;
  frame.occluder_radius = 8.0f;
  frame.occluders.push_back({0.0f, h - 48.0f, w, 48.0f});
  for (int i = 0; i < 6; ++i) {
    const auto f = static_cast<float>(i);
    frame.occluders.push_back({60.0f + 90.0f * f, 50.0f + 30.0f * f, 240.0f, 160.0f});
  }
  frame.pass = PASS_MIST;
  frame.params[1] = 16.0f;  // cell size
  frame.grid_cols = 60;
  frame.grid_rows = 34;
  frame.grid.assign(60 * 34, std::uint8_t{200});
  return frame;
}

// What the mist effect hands the renderer after a minute on a desktop of 20
// windows with a dock, with the cursor resting low on the screen.
FrameOutput effect_frame(bool with_woodland) {
  Scene scene;
  scene.width = static_cast<float>(WIDTH);
  scene.height = static_cast<float>(HEIGHT);
  scene.corner_radius = 8.0f;
  std::uint64_t rng = 5;
  std::vector<SceneWindow> windows;
  for (int i = 0; i < 20; ++i) {
    const float ww = (0.10f + 0.15f * next_f32(rng)) * scene.width;
    const float wh = (0.10f + 0.20f * next_f32(rng)) * scene.height;
    windows.push_back({next_f32(rng) * (scene.width - ww), 0.05f * scene.height + next_f32(rng) * (0.8f * scene.height - wh),
                       ww, wh, static_cast<std::uint64_t>(100 + i)});
  }
  update_scene(scene, windows, true, {0.2f * scene.width, scene.height - 40.0f, 0.6f * scene.width, 40.0f});
  MistEffect mist(derive_mist_seeds(3));
  mist.set_intensity(1.0f);
  mist.reset(scene);
  mist.special();
  FrameOutput frame;
  StepClock clock;
  scene.cursor_present = true;
  scene.cursor = {0.7f * scene.width, 0.85f * scene.height};
  for (int i = 0; i < 1800; ++i) advance_frame(mist, scene, frame, clock, STEP_SECONDS);
  if (!with_woodland) frame.instances.clear();
  return frame;
}

void BM_MistPass(benchmark::State& state, const std::string& name) {
  bench::HeadlessGpu* g = bench::gpu_or_skip<WIDTH, HEIGHT>(state);
  if (g == nullptr) return;
  FrameOutput frame;
  if (name == "uniform_fog") frame = uniform_fog_frame();
  if (name == "effect_fog") frame = effect_frame(false);
  if (name == "effect_fog_and_woodland") frame = effect_frame(true);
  bench::time_frames(state, *g, frame, name);
  state.counters["occluders"] = static_cast<double>(frame.occluders.size());
}

BENCHMARK_CAPTURE(BM_MistPass, clear, std::string("clear"))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MistPass, uniform_fog, std::string("uniform_fog"))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MistPass, effect_fog, std::string("effect_fog"))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MistPass, effect_fog_and_woodland, std::string("effect_fog_and_woodland"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nivora::render
