// GPU time of the tide pass with its beach particles, drawn from real tide
// frames on the headless OpenGL backend, as a ratio to a plain clear measured
// in the same run (llvmpipe here, so the ratio matters more than the time).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "nivora/core/effects/tide_effect.h"
#include "nivora/core/geom.h"
#include "nivora/core/rng.h"
#include "nivora/core/stepping.h"
#include "headless_gpu.h"

namespace nivora::render {
namespace {

constexpr std::uint32_t WIDTH = 1920;
constexpr std::uint32_t HEIGHT = 1080;

// A tide frame of a desktop with 20 windows (a few standing in the beach), with or without
// its particles, optionally during a surge with the cursor splashing through the water.
FrameOutput tide_frame(bool particles, bool surge) {
  Scene scene;
  scene.width = static_cast<float>(WIDTH);
  scene.height = static_cast<float>(HEIGHT);
  scene.scale = 1.0f;
  scene.corner_radius = 8.0f;
  std::uint64_t rng = 17;
  std::vector<SceneWindow> windows;
  for (int i = 0; i < 20; ++i) {
    const float w = (0.12f + 0.25f * next_f32(rng)) * scene.width;
    const float h = (0.12f + 0.3f * next_f32(rng)) * scene.height;
    const float x = next_f32(rng) * (scene.width - w);
    const float y = i % 7 == 0 ? scene.height - 20.0f - h : 0.05f * scene.height + next_f32(rng) * (0.85f * scene.height - h);
    windows.push_back({x, y, w, h, static_cast<std::uint64_t>(1000 + i)});
  }
  update_scene(scene, windows, false, {});
  TideEffect tide(derive_tide_seeds(99));
  tide.set_intensity(1.0f);
  tide.reset(scene);
  tide.special();
  int steps = 0;
  while (steps++ < 30 * 3600 && (surge ? !tide.state().surge_active : steps < 300)) run_step(tide, scene);
  if (surge) {
    for (int i = 0; i < 45; ++i) {
      scene.cursor_present = true;
      scene.cursor = {scene.width * static_cast<float>(i) / 45.0f, scene.height - 6.0f};
      scene.cursor_velocity = {1500.0f, 0.0f};
      run_step(tide, scene);
    }
  }
  FrameOutput frame;
  tide.render(scene, frame);
  fill_occluders(frame, scene);
  if (!particles) frame.instances.clear();
  return frame;
}

void BM_TideGpu(benchmark::State& state, const std::string& name) {
  bench::HeadlessGpu* g = bench::gpu_or_skip<WIDTH, HEIGHT>(state);
  if (g == nullptr) return;
  const FrameOutput frame = name == "clear" ? FrameOutput{} : tide_frame(name != "pass_only", name == "surge");
  bench::time_frames(state, *g, frame, name);
}

BENCHMARK_CAPTURE(BM_TideGpu, clear, std::string("clear"))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TideGpu, pass_only, std::string("pass_only"))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TideGpu, pass_and_beach, std::string("pass_and_beach"))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TideGpu, surge, std::string("surge"))->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nivora::render
