// Cost of the mist effect per displayed frame (one step plus render) on a 4K
// layer with 20 windows and a busy woodland; prints the median and the 95th
// percentile of single frames besides Google Benchmark's mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "nivora/core/effects/mist_effect.h"
#include "nivora/core/geom.h"
#include "nivora/core/rng.h"
#include "nivora/core/stepping.h"

namespace nivora {
namespace {

constexpr float STEP = 1.0f / 30.0f;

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

void BM_MistFrame(benchmark::State& state) {
  const float height = static_cast<float>(state.range(0));
  auto desk = busy_desk(height * 16.0f / 9.0f, height, static_cast<float>(state.range(1)));
  std::vector<double> micros;
  micros.reserve(1 << 16);
  for (auto _ : state) {
    if (desk->frame_number % 900 == 0) desk->mist->special();
    const auto start = std::chrono::steady_clock::now();
    desk->frame();
    benchmark::DoNotOptimize(desk->out.instances.data());
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    micros.push_back(took.count());
  }
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p95_us"] = micros[micros.size() * 95 / 100];
  state.counters["instances"] = static_cast<double>(desk->out.instances.size());
  state.counters["cells"] = static_cast<double>(desk->out.grid.size());
}
BENCHMARK(BM_MistFrame)
    ->Args({2160, 1})
    ->Args({2160, 2})
    ->Args({1080, 1})
    ->ArgNames({"height", "scale"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace nivora
