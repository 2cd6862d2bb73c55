// CPU cost of encoding and presenting a frame on each backend, and GPU time of
// each pass on the headless OpenGL backend as a ratio to a plain clear
// measured in the same run. The full-screen passes draw what their effects
// draw on the benchmark's desktop (a dock and six windows) after a while.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "nivora/core/effect.h"
#include "nivora/core/geom.h"
#include "nivora/core/stepping.h"
#include "headless_gpu.h"
#include "nivora/render/gl_backend.h"
#include "nivora/render/recording.h"
#include "nivora/render/renderer.h"

namespace nivora::render {
namespace {

Instance winter_instance(std::size_t i, float width, float height) {
  const std::uint32_t shapes[] = {shape::SHARD, shape::CRUST, shape::ICICLE, shape::FLAKE,
                                  shape::SNOW_SEGMENT, shape::DROPLET};
  Instance inst;
  const auto f = static_cast<float>(i);
  inst.pos = {std::fmod(f * 37.3f, width), std::fmod(f * 19.7f, height)};
  inst.size = 3.0f + std::fmod(f, 9.0f);
  inst.rot = f * 0.1f;
  inst.color = {0.2f, 0.4f, 0.9f, 0.9f};
  inst.shape = shapes[i % std::size(shapes)];
  inst.seed = 0.95f;
  inst.aux = 1.5f;
  inst.layer = LAYER_FREE;
  return inst;
}

constexpr float DOCK_HEIGHT = 48.0f;
constexpr float WINDOW_RADIUS = 8.0f;

// The benchmark's desktop: a dock along the bottom and six overlapping windows,
// front to back, each 240 × 160 pixels.
std::vector<SceneWindow> desktop_windows() {
  std::vector<SceneWindow> windows;
  for (int w = 0; w < 6; ++w) {
    const auto fw = static_cast<float>(w);
    windows.push_back({60.0f + 90.0f * fw, 50.0f + 30.0f * fw, 240.0f, 160.0f,
                       static_cast<std::uint64_t>(w + 1)});
  }
  return windows;
}

FrameOutput frame_with(std::size_t instances, float width, float height) {
  FrameOutput frame;
  frame.params[0] = 1.0f;
  frame.occluder_radius = WINDOW_RADIUS;
  frame.occluders.push_back({0.0f, height - DOCK_HEIGHT, width, DOCK_HEIGHT});
  for (const SceneWindow& w : desktop_windows()) frame.occluders.push_back(w.rect());
  for (std::size_t i = 0; i < instances; ++i) frame.instances.push_back(winter_instance(i, width, height));
  return frame;
}

// What an effect draws on the benchmark's desktop after `seconds`.
FrameOutput effect_frame(EffectKind kind, float width, float height, double seconds) {
  Scene scene;
  scene.width = width;
  scene.height = height;
  scene.scale = 1.0f;
  update_scene(scene, desktop_windows(), true, {0.0f, height - DOCK_HEIGHT, width, DOCK_HEIGHT});
  scene.corner_radius = WINDOW_RADIUS;
  EffectSeedState seeds{7};
  auto effect = make_effect(kind, seeds, 1.0f, SnowSettings{}, scene);
  FrameOutput frame;
  StepClock clock;
  const int frames = static_cast<int>(seconds * 30.0);
  for (int k = 0; k < frames; ++k) advance_frame(*effect, scene, frame, clock, STEP_SECONDS);
  return frame;
}

void add_grid(FrameOutput& frame, std::uint32_t cols, std::uint32_t rows) {
  frame.grid_cols = cols;
  frame.grid_rows = rows;
  frame.grid.resize(std::size_t{cols} * rows);
  for (std::size_t i = 0; i < frame.grid.size(); ++i) frame.grid[i] = static_cast<std::uint8_t>((i * 7) % 256);
}

// encode_frame on the recording backend with its journal off: what the renderer
// itself costs per frame (uniforms, the 480 KB instance copy, the 4K grid copy).
void BM_EncodeFrame10kInstances4kFrostGrid(benchmark::State& state) {
  auto journal = std::make_shared<recording::Journal>();
  journal->recording = false;
  recording::Adapter adapter(journal);
  recording::Device device(journal);
  recording::Queue queue(journal);
  auto surface = std::make_shared<recording::Surface>(journal);
  auto renderer = create_layer_renderer(adapter, device, surface, 3840, 2160).value();
  auto target =
      device.create_view(device.create_texture({.label = "target", .width = 3840, .height = 2160}).value())
          .value();
  FrameOutput frame = frame_with(10'000, 3840.0f, 2160.0f);
  frame.pass = PASS_FROST;
  frame.params[frame_param::frost::CELL] = 8.0f;
  add_grid(frame, 480, 270);  // 8-pixel cells
  for (auto _ : state) {
    encode_frame(renderer, device, queue, target, 3840, 2160, 1.0f, 1.0f, frame);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EncodeFrame10kInstances4kFrostGrid)->Unit(benchmark::kMicrosecond);

// --- CPU per frame: render_layer (acquire, encode, submit, present) ---

struct Resolution {
  std::uint32_t width;
  std::uint32_t height;
};
constexpr Resolution FULL_HD{1920, 1080};
constexpr Resolution UHD{3840, 2160};

// The frost desktop frame at a resolution: instances, an ice grid and the pass.
const FrameOutput& desktop_frame(Resolution r) {
  static std::map<std::uint32_t, FrameOutput> frames;
  auto found = frames.find(r.width);
  if (found == frames.end()) {
    found = frames.emplace(r.width, effect_frame(EffectKind::frost, static_cast<float>(r.width),
                                                 static_cast<float>(r.height), 20.0))
                .first;
  }
  return found->second;
}

// The recording backend: what the renderer itself costs (uniforms, instance and
// grid copies, the frame's calls), no GPU.
void BM_RenderLayerCpuRecording(benchmark::State& state, Resolution r) {
  auto journal = std::make_shared<recording::Journal>();
  journal->recording = false;
  auto instance = std::make_shared<recording::Instance>(journal);
  auto surface = std::make_shared<recording::Surface>(journal);
  auto context = create_gpu_context(instance, *surface).value();
  auto renderer = create_layer_renderer(*context.adapter, *context.device, surface, r.width, r.height).value();
  const FrameOutput& frame = desktop_frame(r);
  for (auto _ : state) {
    render_layer(context, renderer, 1.0f, 1.0f, frame, std::nullopt);
    benchmark::ClobberMemory();
  }
  state.counters["instances"] = static_cast<double>(frame.instances.size());
}
BENCHMARK_CAPTURE(BM_RenderLayerCpuRecording, 1080p, FULL_HD)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RenderLayerCpuRecording, 4k, UHD)->Unit(benchmark::kMicrosecond);

// The OpenGL backend into an offscreen target: the calling thread's time to
// record and submit the frame; the GPU finishes outside the timing.
void BM_RenderLayerCpuGl(benchmark::State& state, Resolution r) {
  auto instance = gl::create_headless_instance();
  if (!instance.ok()) {
    state.SkipWithError("headless OpenGL could not start");
    return;
  }
  auto surface = gl::create_offscreen_surface();
  auto context = create_gpu_context(instance.value(), *surface).value();
  auto renderer = create_layer_renderer(*context.adapter, *context.device, surface, r.width, r.height).value();
  FrameOutput frame = desktop_frame(r);
  frame.pass = PASS_NONE;  // the pass's GPU time is measured below; here only the CPU side
  render_layer(context, renderer, 1.0f, 1.0f, frame, std::nullopt);
  gl::wait_idle();
  for (auto _ : state) {
    render_layer(context, renderer, 1.0f, 1.0f, frame, std::nullopt);
    state.PauseTiming();
    gl::wait_idle();
    state.ResumeTiming();
  }
  state.counters["instances"] = static_cast<double>(frame.instances.size());
}
BENCHMARK_CAPTURE(BM_RenderLayerCpuGl, 1080p, FULL_HD)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RenderLayerCpuGl, 4k, UHD)->Unit(benchmark::kMicrosecond);

// --- GPU passes on llvmpipe at 960 × 540 ---

constexpr std::uint32_t GPU_WIDTH = 960;
constexpr std::uint32_t GPU_HEIGHT = 540;
// Long enough for frost to have grown along the edges and the fog to have formed.
constexpr double DESKTOP_SECONDS = 20.0;

FrameOutput gpu_frame(const std::string& name) {
  const auto w = static_cast<float>(GPU_WIDTH);
  const auto h = static_cast<float>(GPU_HEIGHT);
  if (name == "clear") return FrameOutput{};
  if (name == "frost") return effect_frame(EffectKind::frost, w, h, DESKTOP_SECONDS);
  if (name == "mist") return effect_frame(EffectKind::mist, w, h, DESKTOP_SECONDS);
  if (name == "frost_particles") {
    FrameOutput particles_only = effect_frame(EffectKind::frost, w, h, DESKTOP_SECONDS);
    particles_only.pass = PASS_NONE;
    return particles_only;
  }
  FrameOutput frame = frame_with(name == "particles" ? 2000 : 0, w, h);
  if (name == "aurora") {
    frame.pass = PASS_AURORA;
    frame.params[frame_param::aurora::CURSOR_X] = 400.0f;
    frame.params[frame_param::aurora::CURSOR_Y] = 120.0f;
    frame.params[frame_param::aurora::CURSOR_PRESENT] = 1.0f;
    frame.rects = {{60.0f, 50.0f, 240.0f, 160.0f}, {240.0f, 110.0f, 240.0f, 160.0f}};
  } else if (name == "tide") {
    frame.pass = PASS_TIDE;
    frame.params[frame_param::tide::BAND] = 160.0f;
    frame.params[frame_param::tide::SPACING] = 8.0f;
    add_grid(frame, 121, tide_grid::ROWS);
  }
  return frame;
}

void BM_GpuPass(benchmark::State& state, const std::string& name) {
  bench::HeadlessGpu* g = bench::gpu_or_skip<GPU_WIDTH, GPU_HEIGHT>(state);
  if (g == nullptr) return;
  bench::time_frames(state, *g, gpu_frame(name), name);
}

#define NIVORA_GPU_PASS(label, name) \
  BENCHMARK_CAPTURE(BM_GpuPass, label, std::string(name))->UseManualTime()->Unit(benchmark::kMillisecond)

NIVORA_GPU_PASS(clear, "clear");
NIVORA_GPU_PASS(frost, "frost");
NIVORA_GPU_PASS(aurora, "aurora");
NIVORA_GPU_PASS(tide, "tide");
NIVORA_GPU_PASS(mist, "mist");
NIVORA_GPU_PASS(particles_2000, "particles");
NIVORA_GPU_PASS(frost_particles, "frost_particles");

}  // namespace
}  // namespace nivora::render
