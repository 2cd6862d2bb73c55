// The harness the GPU pass benchmarks share: headless OpenGL with one offscreen
// layer of a fixed size, created once per process, and the timing of one frame
// on it as a ratio to a plain clear timed in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "nivora/render/gl_backend.h"
#include "nivora/render/renderer.h"

namespace nivora::render::bench {

struct HeadlessGpu {
  GpuContext context;
  std::optional<LayerRenderer> renderer;
};

// `renderer` is empty when GL cannot start.
template <std::uint32_t Width, std::uint32_t Height>
HeadlessGpu& headless_gpu() {
  static HeadlessGpu* shared = [] {
    auto* g = new HeadlessGpu;
    auto instance = gl::create_headless_instance();
    if (!instance.ok()) return g;
    auto surface = gl::create_offscreen_surface();
    auto context = create_gpu_context(instance.value(), *surface);
    if (!context.ok()) return g;
    g->context = context.value();
    auto renderer = create_layer_renderer(*g->context.adapter, *g->context.device, surface, Width, Height);
    if (renderer.ok()) g->renderer = std::move(renderer.value());
    return g;
  }();
  return *shared;
}

// The shared GPU, or null with the benchmark marked skipped when GL cannot start.
template <std::uint32_t Width, std::uint32_t Height>
HeadlessGpu* gpu_or_skip(benchmark::State& state) {
  HeadlessGpu& g = headless_gpu<Width, Height>();
  if (g.renderer) return &g;
  state.SkipWithError("headless OpenGL could not start");
  return nullptr;
}

// The name the ratios are taken against; register its benchmark first.
inline const std::string CLEAR_FRAME = "clear";

// Times `frame` once per iteration, bounded by a GPU wait so the GPU work is
// inside the timing, after one untimed frame that compiles the pipelines.
// Reports the mean as `x_clear`, its ratio to the frame named CLEAR_FRAME.
// `time` is the effect clock the shaders see.
inline void time_frames(benchmark::State& state, HeadlessGpu& gpu, const FrameOutput& frame, const std::string& name,
                        float time = 1.0f) {
  static std::map<std::string, double> mean_seconds;
  render_layer(gpu.context, *gpu.renderer, 1.0f, time, frame, std::nullopt);
  gl::wait_idle();
  double total = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    render_layer(gpu.context, *gpu.renderer, 1.0f, time, frame, std::nullopt);
    gl::wait_idle();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(elapsed.count());
    total += elapsed.count();
  }
  const double mean = total / static_cast<double>(state.iterations());
  mean_seconds[name] = mean;
  const auto clear = mean_seconds.find(CLEAR_FRAME);
  if (clear != mean_seconds.end()) state.counters["x_clear"] = mean / clear->second;
  state.counters["instances"] = static_cast<double>(frame.instances.size());
}

}  // namespace nivora::render::bench
