// Cost of every effect per displayed frame (its steps plus render and
// occluders) on full HD and 4K layers with a populated desktop. Besides Google
// Benchmark's mean, every frame is timed on its own on this thread's CPU clock
// (the machine is shared, so CPU time is the figure to trust) and the median
// and 95th percentile are reported.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "nivora/core/effect.h"
#include "nivora/core/effects/tide_effect.h"
#include "nivora/core/geom.h"
#include "nivora/core/rng.h"
#include "nivora/core/stepping.h"

namespace nivora {
namespace {

// How long each kind runs before it is measured, so its lists have grown to a
// working size (the meadow needs minutes), with the special action every 30 s.
double warm_up_seconds(EffectKind kind) {
  switch (kind) {
    case EffectKind::dandelions:
      return 600.0;
    case EffectKind::mist:
      return 120.0;
    case EffectKind::tide:
      return 10.0;
    default:
      return 60.0;
  }
}

struct Desk {
  Scene scene;
  std::unique_ptr<Effect> effect;
  FrameOutput out;
  StepClock clock;

  void frame() { advance_frame(*effect, scene, out, clock, STEP_SECONDS); }
};

// `windows` overlapping windows, every seventh standing low in the beach, and a
// taskbar along the bottom narrower than the layer.
std::unique_ptr<Desk> busy_desk(EffectKind kind, float width, float height, float scale, int windows) {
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
    const float x = next_f32(rng) * (width - w);
    const float y = i % 7 == 6 ? height - 20.0f * scale - h : 0.05f * height + next_f32(rng) * (0.8f * height - h);
    list.push_back({x, y, w, h, static_cast<std::uint64_t>(1000 + i)});
  }
  update_scene(s, list, true, {0.3f * width, height - 48.0f * scale, 0.4f * width, 48.0f * scale});
  EffectSeedState seeds{99};
  desk->effect = make_effect(kind, seeds, 1.0f, SnowSettings{}, s);
  desk->out.instances.reserve(8192);
  const auto frames = static_cast<int>(warm_up_seconds(kind) * STEPS_PER_SECOND);
  for (int i = 0; i < frames; ++i) {
    if (i % 900 == 450) (void)desk->effect->special();
    desk->frame();
  }
  return desk;
}

std::unique_ptr<Desk> desk_for(EffectKind kind, const benchmark::State& state) {
  const auto height = static_cast<float>(state.range(0));
  return busy_desk(kind, height * 16.0f / 9.0f, height, static_cast<float>(state.range(2)),
                   static_cast<int>(state.range(1)));
}

void layer_args(benchmark::internal::Benchmark* b) {
  b->Args({1080, 10, 1})->Args({2160, 20, 1})->Args({2160, 20, 2});
  b->ArgNames({"height", "windows", "scale"})->Unit(benchmark::kMicrosecond);
}

double thread_cpu_micros() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) * 1e-3;
}

double percentile(std::vector<double>& samples, double p) {
  if (samples.empty()) return 0.0;
  const auto k = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1));
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(k), samples.end());
  return samples[k];
}

// Times `frame` once per iteration; `prepare` runs untimed before each.
template <typename Prepare, typename Frame>
void timed_frames(benchmark::State& state, Desk& desk, Prepare prepare, Frame frame) {
  std::vector<double> cpu;
  cpu.reserve(1 << 16);
  for (auto _ : state) {
    state.PauseTiming();
    prepare();
    state.ResumeTiming();
    const double start = thread_cpu_micros();
    frame();
    if (cpu.size() < cpu.capacity()) cpu.push_back(thread_cpu_micros() - start);
    benchmark::DoNotOptimize(desk.out.instances.data());
  }
  state.counters["cpu_median_us"] = percentile(cpu, 0.5);
  state.counters["cpu_p95_us"] = percentile(cpu, 0.95);
  state.counters["instances"] = static_cast<double>(desk.out.instances.size());
  state.counters["particles"] = static_cast<double>(desk.effect->particle_count());
}

// Nothing moves; the cursor is elsewhere.
void steady_frame(benchmark::State& state, EffectKind kind) {
  auto desk = desk_for(kind, state);
  timed_frames(state, *desk, [] {}, [&] { desk->frame(); });
}

// The front window is dragged back and forth and a fast cursor sweeps along the floor.
void busy_frame(benchmark::State& state, EffectKind kind) {
  auto desk = desk_for(kind, state);
  Scene& scene = desk->scene;
  std::vector<SceneWindow> windows = scene.windows;
  int n = 0;
  timed_frames(
      state, *desk, [] {},
      [&] {
        windows[0].x += (n % 40 < 20 ? 30.0f : -30.0f) * scene.scale;
        update_scene(scene, windows, scene.dock_present, scene.dock);
        const float t = static_cast<float>(n++) * STEP_SECONDS;
        scene.cursor_present = true;
        scene.cursor = {scene.width * (0.5f + 0.45f * std::sin(0.7f * t)), scene.height - 30.0f * scene.scale};
        scene.cursor_velocity = {scene.width * 0.45f * 0.7f * std::cos(0.7f * t), 0.0f};
        desk->frame();
      });
}

// The frame in which frost rebuilds its ice targets after a window moved.
void frost_target_rebuild_frame(benchmark::State& state) {
  auto desk = desk_for(EffectKind::frost, state);
  std::vector<SceneWindow> windows = desk->scene.windows;
  float nudge = 1.0f;
  timed_frames(
      state, *desk,
      [&] {
        for (int i = 0; i < 15; ++i) desk->frame();  // let the rebuild timer run out
        windows[0].x += nudge;
        nudge = -nudge;
        update_scene(desk->scene, windows, desk->scene.dock_present, desk->scene.dock);
      },
      [&] { desk->frame(); });
}

// Frames during a tide surge with the cursor racing through the water; the sea
// runs on untimed between surges.
void tide_surge_frame(benchmark::State& state) {
  auto desk = desk_for(EffectKind::tide, state);
  const auto& tide = dynamic_cast<const TideEffect&>(*desk->effect);
  (void)desk->effect->special();
  int n = 0;
  timed_frames(
      state, *desk,
      [&] {
        while (!tide.state().surge_active) desk->frame();
        Scene& s = desk->scene;
        s.cursor_present = true;
        s.cursor = {static_cast<float>(n++ % 200) / 200.0f * s.width, s.height - 6.0f * s.scale};
        s.cursor_velocity = {1500.0f * s.scale, 0.0f};
      },
      [&] { desk->frame(); });
}

const bool registered = [] {
  for (const EffectKind kind : ALL_EFFECT_KINDS) {
    const std::string id(effect_id(kind));
    benchmark::RegisterBenchmark(("BM_SteadyFrame/" + id).c_str(), steady_frame, kind)->Apply(layer_args);
    benchmark::RegisterBenchmark(("BM_BusyFrame/" + id).c_str(), busy_frame, kind)->Apply(layer_args);
  }
  benchmark::RegisterBenchmark("BM_TargetRebuildFrame/frost", frost_target_rebuild_frame)->Apply(layer_args);
  benchmark::RegisterBenchmark("BM_SurgeFrame/tide", tide_surge_frame)->Apply(layer_args)->Iterations(1000);
  return true;
}();

}  // namespace
}  // namespace nivora
