// Cost of the frost effect per displayed frame (one step plus render) on full
// HD and 4K layers with a populated desktop.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "nivora/core/effects/frost_effect.h"
#include "nivora/core/geom.h"
#include "nivora/core/rng.h"
#include "nivora/core/stepping.h"

namespace nivora {
namespace {

constexpr float STEP = 1.0f / 30.0f;

struct Desk {
  Scene scene;
  std::unique_ptr<FrostEffect> frost;
  FrameOutput out;
  StepClock clock;

  void frame() { advance_frame(*frost, scene, out, clock, STEP); }
};

// `windows` overlapping windows with a bottom dock; snow, icicles and frost have a minute to build up.
std::unique_ptr<Desk> busy_desk(float width, float height, float scale, int windows) {
  auto desk = std::make_unique<Desk>();
  Scene& s = desk->scene;
  s.width = width;
  s.height = height;
  s.scale = scale;
  s.corner_radius = 8.0f * scale;
  std::uint64_t rng = 17;
  std::vector<SceneWindow> list;
  for (int i = 0; i < windows; ++i) {
    const float w = (0.12f + 0.25f * next_f32(rng)) * width;
    const float h = (0.12f + 0.3f * next_f32(rng)) * height;
    list.push_back({next_f32(rng) * (width - w), 0.05f * height + next_f32(rng) * (0.85f * height - h), w, h,
                    static_cast<std::uint64_t>(1000 + i)});
  }
  update_scene(s, list, true, {0.2f * width, height - 48.0f * scale, 0.6f * width, 48.0f * scale});
  desk->frost = std::make_unique<FrostEffect>(derive_frost_seeds(99));
  desk->frost->set_intensity(1.0f);
  desk->frost->reset(s);
  desk->out.instances.reserve(8192);
  for (int i = 0; i < 1800; ++i) desk->frame();
  return desk;
}

void report(benchmark::State& state, const Desk& desk) {
  state.counters["instances"] = static_cast<double>(desk.out.instances.size());
  state.counters["cells"] = static_cast<double>(desk.out.grid.size());
}

void layer_args(benchmark::internal::Benchmark* b) {
  for (const int k : {1080, 2160})
    for (const int windows : {10, 20})
      for (const int scale : {1, 2}) b->Args({k, windows, scale});
  b->ArgNames({"height", "windows", "scale"})->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);
}

std::unique_ptr<Desk> desk_for(const benchmark::State& state) {
  const float height = static_cast<float>(state.range(0));
  return busy_desk(height * 16.0f / 9.0f, height, static_cast<float>(state.range(2)), static_cast<int>(state.range(1)));
}

// A steady frame: nothing moves, the cursor is elsewhere.
void BM_FrostSteadyFrame(benchmark::State& state) {
  auto desk = desk_for(state);
  for (auto _ : state) {
    desk->frame();
    benchmark::DoNotOptimize(desk->out.instances.data());
  }
  report(state, *desk);
}
BENCHMARK(BM_FrostSteadyFrame)->Apply(layer_args);

// A window dragged fast every frame: shattering, shedding and target rebuilds twice a second.
void BM_FrostDragFrame(benchmark::State& state) {
  auto desk = desk_for(state);
  std::vector<SceneWindow> windows = desk->scene.windows;
  int n = 0;
  for (auto _ : state) {
    windows[0].x += (n++ % 40 < 20 ? 40.0f : -40.0f) * desk->scene.scale;
    update_scene(desk->scene, windows, desk->scene.dock_present, desk->scene.dock);
    desk->frame();
    benchmark::DoNotOptimize(desk->out.instances.data());
  }
  report(state, *desk);
}
BENCHMARK(BM_FrostDragFrame)->Apply(layer_args);

// The frame in which the ice targets are rebuilt after a window moved.
void BM_FrostTargetRebuildFrame(benchmark::State& state) {
  auto desk = desk_for(state);
  std::vector<SceneWindow> windows = desk->scene.windows;
  float nudge = 1.0f;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 15; ++i) desk->frame();  // let the rebuild timer run out
    windows[0].x += nudge;
    nudge = -nudge;
    update_scene(desk->scene, windows, desk->scene.dock_present, desk->scene.dock);
    state.ResumeTiming();
    desk->frame();
    benchmark::DoNotOptimize(desk->out.instances.data());
  }
  report(state, *desk);
}
BENCHMARK(BM_FrostTargetRebuildFrame)->Apply(layer_args);

}  // namespace
}  // namespace nivora
