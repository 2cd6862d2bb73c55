// What drawing the icon costs at the sizes it is drawn at: the tray sizes (once per
// size the panel gives), the hicolor sizes and the largest .ico image (at build time),
// and the largest pictures: the XEmbed icon's (256) and any (1024).
#include <benchmark/benchmark.h>

#include "nivora/tray/icon_image.h"

namespace {

void BM_DrawIcon(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(nivora::tray::draw_icon(size));
  state.counters["pixels/s"] =
      benchmark::Counter(static_cast<double>(size) * size, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DrawIcon)->Arg(16)->Arg(22)->Arg(32)->Arg(48)->Arg(128)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
