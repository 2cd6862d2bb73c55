// Cost of the tide effect per displayed frame (one step plus render) on full HD
// and 4K layers with a populated desktop, in calm water and during a surge.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "nivora/core/effects/tide_effect.h"
#include "nivora/core/geom.h"
#include "nivora/core/rng.h"
#include "nivora/core/stepping.h"

namespace nivora {
namespace {

struct Beach {
  Scene scene;
  std::unique_ptr<TideEffect> tide;
  FrameOutput out;
  StepClock clock;

  void frame() { advance_frame(*tide, scene, out, clock, STEP_SECONDS); }
  bool surging() const { return tide->state().surge_active; }
};

// `windows` windows, a few of them standing in the beach, and a bottom taskbar below the layer.
std::unique_ptr<Beach> busy_beach(float width, float height, float scale, int windows) {
  auto beach = std::make_unique<Beach>();
  Scene& s = beach->scene;
  s.width = width;
  s.height = height;
  s.scale = scale;
  s.corner_radius = 8.0f * scale;
  std::uint64_t rng = 17;
  std::vector<SceneWindow> list;
  for (int i = 0; i < windows; ++i) {
    const float w = (0.12f + 0.25f * next_f32(rng)) * width;
    const float h = (0.12f + 0.3f * next_f32(rng)) * height;
    const float x = next_f32(rng) * (width - w);
    // Every seventh window stands in the beach, 20 logical pixels above the bottom.
    const float y = i % 7 == 0 ? height - 20.0f * scale - h : 0.05f * height + next_f32(rng) * (0.85f * height - h);
    list.push_back({x, y, w, h, static_cast<std::uint64_t>(1000 + i)});
  }
  update_scene(s, list, true, {0.0f, height, width, 48.0f * scale});
  beach->tide = std::make_unique<TideEffect>(derive_tide_seeds(99));
  beach->tide->set_intensity(1.0f);
  beach->tide->reset(s);
  beach->out.instances.reserve(1024);
  return beach;
}

std::unique_ptr<Beach> beach_for(const benchmark::State& state) {
  const float height = static_cast<float>(state.range(0));
  return busy_beach(height * 16.0f / 9.0f, height, static_cast<float>(state.range(2)), static_cast<int>(state.range(1)));
}

void layer_args(benchmark::internal::Benchmark* b) {
  for (const int k : {1080, 2160})
    for (const int scale : {1, 2}) b->Args({k, 20, scale});
  b->ArgNames({"height", "windows", "scale"})->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);
}

void report(benchmark::State& state, const Beach& beach) {
  state.counters["instances"] = static_cast<double>(beach.out.instances.size());
  state.counters["columns"] = static_cast<double>(beach.tide->state().columns());
}

// A calm frame: the beach decorated, nothing moving but the sea.
void BM_TideCalmFrame(benchmark::State& state) {
  auto beach = beach_for(state);
  for (int i = 0; i < 300; ++i) beach->frame();
  for (auto _ : state) {
    beach->frame();
    benchmark::DoNotOptimize(beach->out.instances.data());
  }
  report(state, *beach);
}
BENCHMARK(BM_TideCalmFrame)->Apply(layer_args);

// Frames during a surge with the cursor racing through the water, a boat and a full droplet list.
// Only frames with the surge running are timed; between surges the sea is run on untimed.
void BM_TideSurgeFrame(benchmark::State& state) {
  auto beach = beach_for(state);
  beach->tide->special();
  int n = 0;
  std::vector<double> frame_us;
  double droplets = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    while (!beach->surging()) beach->frame();
    Scene& s = beach->scene;
    const float x = static_cast<float>(n++ % 200) / 200.0f * s.width;
    s.cursor_present = true;
    s.cursor = {x, s.height - 6.0f * s.scale};
    s.cursor_velocity = {1500.0f * s.scale, 0.0f};
    const auto start = std::chrono::steady_clock::now();
    state.ResumeTiming();
    beach->frame();
    benchmark::DoNotOptimize(beach->out.instances.data());
    frame_us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    droplets += static_cast<double>(beach->tide->state().droplets.size());
  }
  std::sort(frame_us.begin(), frame_us.end());
  if (!frame_us.empty()) {
    state.counters["median_us"] = frame_us[frame_us.size() / 2];
    state.counters["p95_us"] = frame_us[frame_us.size() * 95 / 100];
  }
  state.counters["mean_droplets"] = frame_us.empty() ? 0.0 : droplets / static_cast<double>(frame_us.size());
  report(state, *beach);
}
BENCHMARK(BM_TideSurgeFrame)->Apply(layer_args)->Iterations(3000);

}  // namespace
}  // namespace nivora
