// CPU cost of encoding a frame, and GPU time of each pass on the headless
// OpenGL backend as a ratio to a plain clear measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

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

FrameOutput frame_with(std::size_t instances, float width, float height) {
  FrameOutput frame;
  frame.params[0] = 1.0f;
  frame.occluder_radius = 8.0f;
  frame.occluders.push_back({0.0f, height - 48.0f, width, 48.0f});
  for (int w = 0; w < 6; ++w) {
    const auto fw = static_cast<float>(w);
    frame.occluders.push_back({60.0f + 90.0f * fw, 50.0f + 30.0f * fw, 240.0f, 160.0f});
  }
  for (std::size_t i = 0; i < instances; ++i) frame.instances.push_back(winter_instance(i, width, height));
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
  add_grid(frame, 480, 270);  // 8-pixel cells
  for (auto _ : state) {
    encode_frame(renderer, device, queue, target, 3840, 2160, 1.0f, 1.0f, frame);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EncodeFrame10kInstances4kFrostGrid)->Unit(benchmark::kMicrosecond);

// --- GPU passes on llvmpipe at 960 × 540 ---

constexpr std::uint32_t GPU_WIDTH = 960;
constexpr std::uint32_t GPU_HEIGHT = 540;

struct Gpu {
  GpuContext context;
  std::optional<LayerRenderer> renderer;
};

Gpu& gpu() {
  static Gpu* shared = [] {
    auto* g = new Gpu;
    auto instance = gl::create_headless_instance();
    if (!instance.ok()) return g;
    auto surface = gl::create_offscreen_surface();
    auto context = create_gpu_context(instance.value(), *surface);
    if (!context.ok()) return g;
    g->context = context.value();
    auto renderer = create_layer_renderer(*g->context.adapter, *g->context.device, surface,
                                          GPU_WIDTH, GPU_HEIGHT);
    if (renderer.ok()) g->renderer = std::move(renderer.value());
    return g;
  }();
  return *shared;
}

FrameOutput gpu_frame(const std::string& name) {
  const auto w = static_cast<float>(GPU_WIDTH);
  const auto h = static_cast<float>(GPU_HEIGHT);
  if (name == "clear") return FrameOutput{};
  FrameOutput frame = frame_with(name == "particles" ? 2000 : 0, w, h);
  if (name == "frost") {
    frame.pass = PASS_FROST;
    add_grid(frame, 120, 68);
  } else if (name == "aurora") {
    frame.pass = PASS_AURORA;
    frame.params[2] = 400.0f;
    frame.params[3] = 120.0f;
    frame.params[5] = 1.0f;
    frame.rects = {{60.0f, 50.0f, 240.0f, 160.0f}, {240.0f, 110.0f, 240.0f, 160.0f}};
  } else if (name == "tide") {
    frame.pass = PASS_TIDE;
    frame.params[1] = 160.0f;
    frame.params[2] = 8.0f;
    add_grid(frame, 121, 2);
  } else if (name == "mist") {
    frame.pass = PASS_MIST;
    add_grid(frame, 60, 34);
    std::fill(frame.grid.begin(), frame.grid.end(), std::uint8_t{200});
  }
  return frame;
}

std::map<std::string, double>& mean_seconds() {
  static std::map<std::string, double> means;
  return means;
}

// Each iteration is one frame, bounded by glFinish so the GPU work is inside the timing.
void BM_GpuPass(benchmark::State& state, const std::string& name) {
  Gpu& g = gpu();
  if (!g.renderer) {
    state.SkipWithError("headless OpenGL could not start");
    return;
  }
  const FrameOutput frame = gpu_frame(name);
  render_layer(g.context, *g.renderer, 1.0f, 1.0f, frame, std::nullopt);
  gl::wait_idle();  // the first frame compiles the pass pipeline
  double total = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    render_layer(g.context, *g.renderer, 1.0f, 1.0f, frame, std::nullopt);
    gl::wait_idle();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(elapsed.count());
    total += elapsed.count();
  }
  const double mean = total / static_cast<double>(state.iterations());
  mean_seconds()[name] = mean;
  const auto clear = mean_seconds().find("clear");
  if (clear != mean_seconds().end()) state.counters["x_clear"] = mean / clear->second;
}

BENCHMARK_CAPTURE(BM_GpuPass, clear, std::string("clear"))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GpuPass, frost, std::string("frost"))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GpuPass, aurora, std::string("aurora"))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GpuPass, tide, std::string("tide"))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GpuPass, mist, std::string("mist"))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GpuPass, particles_2000, std::string("particles"))->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nivora::render
