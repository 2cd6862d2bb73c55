// GPU time of a frame of dandelion particles on the headless OpenGL backend
// (llvmpipe here), as a ratio to a plain clear timed in the same run. The frame
// is the effect's own output after ten minutes of growth on a desktop with windows.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "nivora/core/effects/dandelions_effect.h"
#include "nivora/core/geom.h"
#include "nivora/core/stepping.h"
#include "headless_gpu.h"

namespace nivora::render {
namespace {

constexpr std::uint32_t WIDTH = 960;
constexpr std::uint32_t HEIGHT = 540;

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

enum class Content { clear, meadow, droplets, flakes };

// The same quads as one of the cheapest shapes: what the quads cost whatever their picture.
// Droplets are reached only after every shape family declined; flakes before any family.
FrameOutput redrawn_as(FrameOutput frame, std::uint32_t shape_id) {
  for (Instance& i : frame.instances) i.shape = shape_id;
  return frame;
}

// The shaders see an effect clock of ten minutes, as the frame's own.
constexpr float CLOCK_SECONDS = 600.0f;

void BM_MeadowGpu(benchmark::State& state, Content content, const std::string& name) {
  bench::HeadlessGpu* g = bench::gpu_or_skip<WIDTH, HEIGHT>(state);
  if (g == nullptr) return;
  const FrameOutput frame = content == Content::clear      ? FrameOutput{}
                            : content == Content::meadow   ? meadow_frame()
                            : content == Content::droplets ? redrawn_as(meadow_frame(), shape::DROPLET)
                                                           : redrawn_as(meadow_frame(), shape::FLAKE);
  bench::time_frames(state, *g, frame, name, CLOCK_SECONDS);
}

#define NIVORA_MEADOW_GPU(label, content) \
  BENCHMARK_CAPTURE(BM_MeadowGpu, label, content, std::string(#label))->UseManualTime()->Unit(benchmark::kMillisecond)

NIVORA_MEADOW_GPU(clear, Content::clear);
NIVORA_MEADOW_GPU(meadow_particles, Content::meadow);
NIVORA_MEADOW_GPU(same_quads_as_droplets, Content::droplets);
NIVORA_MEADOW_GPU(same_quads_as_flakes, Content::flakes);

}  // namespace
}  // namespace nivora::render
