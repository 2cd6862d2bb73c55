// Cost of the mist effect per displayed frame (one step plus render) on a 4K
// layer with 20 windows and a busy woodland; prints the median and the 95th
// percentile of the CPU time of single frames besides Google Benchmark's mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

#include "nivora/core/effects/mist_effect.h"
#include "nivora/core/geom.h"
#include "nivora/core/rng.h"
#include "nivora/core/stepping.h"

namespace nivora {
namespace {

constexpr float STEP = 1.0f / 30.0f;

// Microseconds of CPU this thread has used: on a shared machine wall time also
// counts the moments other processes held the core.
double thread_cpu_micros() {
#if defined(CLOCK_THREAD_CPUTIME_ID)
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
#else
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
#endif
}

struct Desk {
  Scene scene;
  std::unique_ptr<MistEffect> mist;
  FrameOutput out;
  StepClock clock;
  int frame_number = 0;

  // The cursor sweeps along the bottom, tearing webs and bumping mushrooms.
  void frame() {
    const float x = static_cast<float>((frame_number++ * 23) % static_cast<int>(scene.width));
    scene.cursor_present = true;
    scene.cursor_velocity = {690.0f, 0.0f};
    scene.cursor = {x, scene.height - 30.0f * scene.scale};
    advance_frame(*mist, scene, out, clock, STEP);
  }
};

// 20 windows in rows of staggered heights, so many ledges end against a taller neighbour.
std::unique_ptr<Desk> busy_desk(float width, float height, float scale) {
  auto desk = std::make_unique<Desk>();
  Scene& s = desk->scene;
  s.width = width;
  s.height = height;
  s.scale = scale;
  s.corner_radius = 8.0f * scale;
  std::uint64_t rng = 17;
  std::vector<SceneWindow> list;
  const float w = width / 10.0f;
  for (int i = 0; i < 20; ++i) {
    const float row = static_cast<float>(i / 10);
    const float x = static_cast<float>(i % 10) * w;
    const float y = (0.08f + 0.42f * row) * height + next_f32(rng) * 0.15f * height;
    list.push_back({x, y, w, 0.3f * height, static_cast<std::uint64_t>(1000 + i)});
  }
  update_scene(s, list, true, {0.2f * width, height - 48.0f * scale, 0.6f * width, 48.0f * scale});
  desk->mist = std::make_unique<MistEffect>(derive_mist_seeds(99));
  desk->mist->set_intensity(1.0f);
  desk->mist->reset(s);
  desk->out.instances.reserve(4096);
  for (int i = 0; i < 3600; ++i) {
    if (i % 900 == 0) desk->mist->special();
    desk->frame();
  }
  return desk;
}

// Times every frame on its own so the median and the 95th percentile can be reported.
// With `drag`, the frontmost window is dragged back and forth the whole time:
// webs are rebuilt every frame and the fog targets every 0.4 s.
void run_frames(benchmark::State& state, bool drag) {
  const float height = static_cast<float>(state.range(0));
  auto desk = busy_desk(height * 16.0f / 9.0f, height, static_cast<float>(state.range(1)));
  std::vector<SceneWindow> windows = desk->scene.windows;
  std::vector<double> micros;
  micros.reserve(1 << 16);
  for (auto _ : state) {
    if (desk->frame_number % 900 == 0) desk->mist->special();
    const double start = thread_cpu_micros();
    if (drag) {
      windows[0].x += (desk->frame_number % 40 < 20 ? 12.0f : -12.0f) * desk->scene.scale;
      update_scene(desk->scene, windows, desk->scene.dock_present, desk->scene.dock);
    }
    desk->frame();
    benchmark::DoNotOptimize(desk->out.instances.data());
    micros.push_back(thread_cpu_micros() - start);
  }
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p95_us"] = micros[micros.size() * 95 / 100];
  state.counters["instances"] = static_cast<double>(desk->out.instances.size());
  state.counters["cells"] = static_cast<double>(desk->out.grid.size());
}

void layer_args(benchmark::internal::Benchmark* b) {
  b->Args({2160, 1})->Args({2160, 2})->Args({1080, 1})->ArgNames({"height", "scale"})->Unit(benchmark::kMicrosecond);
}

void BM_MistSteadyFrame(benchmark::State& state) { run_frames(state, false); }
BENCHMARK(BM_MistSteadyFrame)->Apply(layer_args);

void BM_MistDragFrame(benchmark::State& state) { run_frames(state, true); }
BENCHMARK(BM_MistDragFrame)->Apply(layer_args);

}  // namespace
}  // namespace nivora
