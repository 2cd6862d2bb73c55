#include <benchmark/benchmark.h>

#include "nivora/core/geom.h"
#include "nivora/core/grid.h"
#include "nivora/core/noise.h"
#include "nivora/core/rng.h"

namespace nivora {
namespace {

// 40 overlapping windows on a 4K layer with a bottom dock.
Scene cluttered_desktop() {
  Scene s;
  s.width = 3840;
  s.height = 2160;
  s.scale = 1.5f;
  s.dock_present = true;
  s.dock = {0, 2100, 3840, 60};
  std::uint64_t rng = 7;
  for (int i = 0; i < 40; ++i) {
    const float w = 300 + 900 * next_f32(rng);
    const float h = 200 + 700 * next_f32(rng);
    s.windows.push_back({next_f32(rng) * (3840 - w), next_f32(rng) * (2100 - h), w, h, std::uint64_t(i + 1)});
  }
  return s;
}

void BM_ComputeEdges40Windows(benchmark::State& state) {
  Scene s = cluttered_desktop();
  for (auto _ : state) {
    compute_edges(s);
    benchmark::DoNotOptimize(s.ledges.data());
  }
  state.counters["ledges"] = static_cast<double>(s.ledges.size());
}
BENCHMARK(BM_ComputeEdges40Windows);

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
