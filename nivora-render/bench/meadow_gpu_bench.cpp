// GPU time of a frame of dandelion particles on the headless OpenGL backend
// (llvmpipe here), as a ratio to a plain clear timed in the same run. The frame
// is the effect's own output after ten minutes of growth on a desktop with windows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "nivora/core/effects/dandelions_effect.h"
#include "nivora/core/geom.h"
#include "nivora/core/stepping.h"
#include "headless_gpu.h"
#include "nivora/render/gl_backend.h"
#include "nivora/render/renderer.h"

namespace nivora::render {
namespace {

constexpr std::uint32_t WIDTH = 960;
constexpr std::uint32_t HEIGHT = 540;

using Gpu = bench::HeadlessGpu;
Gpu& gpu() { return bench::headless_gpu<WIDTH, HEIGHT>(); }

// The dandelions' frame on a 960 × 540 layer with five windows and a taskbar in the middle.
FrameOutput meadow_frame() {
  Scene scene;
  scene.width = static_cast<float>(WIDTH);
  scene.height = static_cast<float>(HEIGHT);
  scene.corner_radius = 8.0f;
  update_scene(scene,
               {{60, 60, 300, 200, 1}, {420, 90, 320, 220, 2}, {200, 300, 260, 150, 3}, {600, 320, 250, 140, 4},
                {780, 40, 150, 120, 5}},
               true, {240, 492, 480, 48});
  DandelionsEffect effect(derive_dandelion_seeds(7));
  effect.set_intensity(1.0f);
  effect.reset(scene);
  for (int i = 0; i < 30 * 600; ++i) {
    if (i % 1800 == 900) effect.special();
    run_step(effect, scene);
  }
  FrameOutput frame;
  effect.render(scene, frame);
  fill_occluders(frame, scene);
  return frame;
}

double& clear_seconds() {
  static double seconds = 0.0;
  return seconds;
}

enum class Content { clear, meadow, droplets, flakes };

// The same quads as one of the cheapest shapes: what the quads cost whatever their picture.
// Droplets are reached only after every shape family declined; flakes before any family.
FrameOutput redrawn_as(FrameOutput frame, std::uint32_t shape_id) {
  for (Instance& i : frame.instances) i.shape = shape_id;
  return frame;
}

void BM_MeadowGpu(benchmark::State& state, Content content) {
  const bool particles = content != Content::clear;
  Gpu& g = gpu();
  if (!g.renderer) {
    state.SkipWithError("headless OpenGL could not start");
    return;
  }
  const FrameOutput frame = content == Content::clear      ? FrameOutput{}
                            : content == Content::meadow   ? meadow_frame()
                            : content == Content::droplets ? redrawn_as(meadow_frame(), shape::DROPLET)
                                                           : redrawn_as(meadow_frame(), shape::FLAKE);
  render_layer(g.context, *g.renderer, 1.0f, 600.0f, frame, std::nullopt);
  gl::wait_idle();  // the first frame compiles the pipeline
  double total = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    render_layer(g.context, *g.renderer, 1.0f, 600.0f, frame, std::nullopt);
    gl::wait_idle();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(elapsed.count());
    total += elapsed.count();
  }
  const double mean = total / static_cast<double>(state.iterations());
  if (!particles) clear_seconds() = mean;
  if (particles && clear_seconds() > 0.0) state.counters["x_clear"] = mean / clear_seconds();
  state.counters["instances"] = static_cast<double>(frame.instances.size());
}

BENCHMARK_CAPTURE(BM_MeadowGpu, clear, Content::clear)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MeadowGpu, meadow_particles, Content::meadow)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MeadowGpu, same_quads_as_droplets, Content::droplets)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MeadowGpu, same_quads_as_flakes, Content::flakes)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nivora::render
