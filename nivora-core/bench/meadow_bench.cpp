// Cost of the dandelions effect per displayed frame (one step plus render) on a
// 4K layer with 20 windows and a meadow that has had ten minutes to grow.
// Besides Google Benchmark's mean, every frame is timed on its own, on the wall
// clock and on this thread's CPU clock (the machine is shared, so CPU time is the
// figure to trust), so the median and the 95th percentile can be reported.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "nivora/core/effects/dandelions_effect.h"
#include "nivora/core/geom.h"
#include "nivora/core/rng.h"
#include "nivora/core/stepping.h"

namespace nivora {
namespace {

constexpr float STEP = 1.0f / 30.0f;
constexpr int GROW_FRAMES = 30 * 600;

struct Desk {
  Scene scene;
  std::unique_ptr<DandelionsEffect> effect;
  FrameOutput out;
  StepClock clock;

  void frame() { advance_frame(*effect, scene, out, clock, STEP); }
};

std::unique_ptr<Desk> grown_desk(float width, float height, float scale, int windows) {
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
    list.push_back({next_f32(rng) * (width - w), 0.05f * height + next_f32(rng) * (0.8f * height - h), w, h,
                    static_cast<std::uint64_t>(1000 + i)});
  }
  // A taskbar along the bottom, narrower than the layer, so the floor keeps a meadow on both sides.
  update_scene(s, list, true, {0.3f * width, height - 48.0f * scale, 0.4f * width, 48.0f * scale});
  desk->effect = std::make_unique<DandelionsEffect>(derive_dandelion_seeds(99));
  desk->effect->set_intensity(1.0f);
  desk->effect->reset(s);
  desk->out.instances.reserve(4096);
  for (int i = 0; i < GROW_FRAMES; ++i) {
    if (i % 900 == 450) desk->effect->special();
    desk->frame();
  }
  return desk;
}

double percentile(std::vector<double>& samples, double p) {
  const auto k = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1));
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(k), samples.end());
  return samples[k];
}

double thread_cpu_micros() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) * 1e-3;
}

// Runs `frame` once per iteration and reports per-frame median and p95 in microseconds.
template <typename Frame>
void timed_frames(benchmark::State& state, Desk& desk, Frame frame) {
  std::vector<double> wall;
  std::vector<double> cpu;
  wall.reserve(1 << 20);
  cpu.reserve(1 << 20);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_micros();
    frame();
    const double cpu_took = thread_cpu_micros() - cpu_start;
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    if (wall.size() < wall.capacity()) {
      wall.push_back(took.count());
      cpu.push_back(cpu_took);
    }
    benchmark::DoNotOptimize(desk.out.instances.data());
  }
  state.counters["cpu_median_us"] = percentile(cpu, 0.5);
  state.counters["cpu_p95_us"] = percentile(cpu, 0.95);
  state.counters["wall_median_us"] = percentile(wall, 0.5);
  state.counters["wall_p95_us"] = percentile(wall, 0.95);
  state.counters["instances"] = static_cast<double>(desk.out.instances.size());
  state.counters["seeds"] = static_cast<double>(desk.effect->particle_count());
  state.counters["flowers"] = static_cast<double>(desk.effect->meadow().flowers.size());
}

void layer_args(benchmark::internal::Benchmark* b) {
  b->Args({2160, 20, 1})->Args({2160, 20, 2})->Args({1080, 10, 1});
  b->ArgNames({"height", "windows", "scale"})->Unit(benchmark::kMicrosecond);
}

std::unique_ptr<Desk> desk_for(const benchmark::State& state) {
  const auto height = static_cast<float>(state.range(0));
  return grown_desk(height * 16.0f / 9.0f, height, static_cast<float>(state.range(2)),
                    static_cast<int>(state.range(1)));
}

// Nothing moves; the cursor is elsewhere.
void BM_DandelionsSteadyFrame(benchmark::State& state) {
  auto desk = desk_for(state);
  timed_frames(state, *desk, [&] { desk->frame(); });
}
BENCHMARK(BM_DandelionsSteadyFrame)->Apply(layer_args);

// The front window is dragged back and forth and a fast cursor sweeps the meadow.
void BM_DandelionsBusyFrame(benchmark::State& state) {
  auto desk = desk_for(state);
  Scene& scene = desk->scene;
  std::vector<SceneWindow> windows = scene.windows;
  int n = 0;
  timed_frames(state, *desk, [&] {
    windows[0].x += (n % 40 < 20 ? 30.0f : -30.0f) * scene.scale;
    update_scene(scene, windows, scene.dock_present, scene.dock);
    const float t = static_cast<float>(n++) * STEP;
    scene.cursor_present = true;
    scene.cursor = {scene.width * (0.5f + 0.45f * std::sin(0.7f * t)), scene.height - 60.0f * scene.scale};
    scene.cursor_velocity = {scene.width * 0.45f * 0.7f * std::cos(0.7f * t), 0.0f};
    desk->frame();
  });
}
BENCHMARK(BM_DandelionsBusyFrame)->Apply(layer_args);

}  // namespace
}  // namespace nivora
