#include <benchmark/benchmark.h>

#include "nivora/core/geom.h"
#include "nivora/core/grid.h"
#include "nivora/core/noise.h"
#include "nivora/core/rng.h"
#include "quadratic_edges.h"

namespace nivora {
namespace {

// `count` windows on a 4K layer with a bottom dock: sizes and places as a busy
// desktop has them, so fronts cover parts of the windows behind.
Scene cluttered_desktop(int count) {
  Scene s;
  s.width = 3840;
  s.height = 2160;
  s.scale = 1.5f;
  s.dock_present = true;
  s.dock = {0, 2100, 3840, 60};
  std::uint64_t rng = 7;
  for (int i = 0; i < count; ++i) {
    const float w = 300 + 900 * next_f32(rng);
    const float h = 200 + 700 * next_f32(rng);
    s.windows.push_back({next_f32(rng) * (3840 - w), next_f32(rng) * (2100 - h), w, h, std::uint64_t(i + 1)});
  }
  return s;
}

void window_counts(benchmark::internal::Benchmark* b) {
  b->Arg(10)->Arg(100)->Arg(2000)->ArgName("windows")->Unit(benchmark::kMicrosecond);
}

// The visible window edges, as the scene computes them.
void BM_ComputeEdges(benchmark::State& state) {
  Scene s = cluttered_desktop(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    compute_edges(s);
    benchmark::DoNotOptimize(s.ledges.data());
  }
  state.counters["ledges"] = static_cast<double>(s.ledges.size());
  state.counters["undersides"] = static_cast<double>(s.undersides.size());
}
BENCHMARK(BM_ComputeEdges)->Apply(window_counts);

// The same edges every-window-against-every-window, the way they were computed before.
void BM_QuadraticEdges(benchmark::State& state) {
  Scene s = cluttered_desktop(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    reference::quadratic_edges(s);
    benchmark::DoNotOptimize(s.ledges.data());
  }
  state.counters["ledges"] = static_cast<double>(s.ledges.size());
  state.counters["undersides"] = static_cast<double>(s.undersides.size());
}
BENCHMARK(BM_QuadraticEdges)->Apply(window_counts);

// A desktop scan in which one window moved: changes recorded and edges recomputed.
void BM_UpdateSceneOneWindowMoved(benchmark::State& state) {
  Scene s = cluttered_desktop(static_cast<int>(state.range(0)));
  std::vector<SceneWindow> windows = s.windows;
  compute_edges(s);
  float nudge = 5.0f;
  for (auto _ : state) {
    windows[0].x += nudge;
    nudge = -nudge;
    update_scene(s, windows, s.dock_present, s.dock);
    s.changes.clear();
    benchmark::DoNotOptimize(s.ledges.data());
  }
}
BENCHMARK(BM_UpdateSceneOneWindowMoved)->Apply(window_counts);

// Noise for every cell of a frost grid covering a 4K layer (cell 8 px).
void BM_Noise2Frost4K(benchmark::State& state) {
  ValueGrid grid(3840, 2160, 8);
  const int octaves = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (std::uint32_t r = 0; r < grid.rows(); ++r)
      for (std::uint32_t c = 0; c < grid.cols(); ++c)
        grid[r * grid.cols() + c] = noise2(grid.centre_x(c) * 0.01f, grid.centre_y(r) * 0.01f, 1234, octaves);
    benchmark::DoNotOptimize(grid.cells().data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(grid.size()));
}
BENCHMARK(BM_Noise2Frost4K)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace nivora
