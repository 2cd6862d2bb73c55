// CPU of the frame tick per frame: the gates, scan, stepping, rendering into
// the FrameOutput and encoding for the GPU, with the recording backend standing
// in for the driver. Steady frames: the clock moves one frame period per tick.
#include <benchmark/benchmark.h>

#include <memory>

#include "fakes.h"
#include "nivora/app/app_state.h"
#include "nivora/core/stepping.h"
#include "nivora/render/recording.h"

namespace nivora::app::testing {
namespace {

struct Desk {
  std::vector<MonitorInfo> monitors;
  int windows_per_monitor = 0;
  EffectKind effect = EffectKind::frost;
};

class NullShell final : public Shell {};

void run_ticks(benchmark::State& bench, const Desk& desk) {
  FakeClock clock;
  FakePlatform platform;
  platform.monitor_list = desk.monitors;
  for (const MonitorInfo& m : desk.monitors) {
    for (int i = 0; i < desk.windows_per_monitor; ++i) {
      const double x = m.rect.x + 40.0 + 70.0 * i;
      const double y = m.rect.y + 60.0 + 35.0 * (i % 7);
      platform.windows.push_back({x, y, 640.0, 420.0, static_cast<std::uint64_t>(1000 + platform.windows.size())});
    }
  }
  auto journal = std::make_shared<render::recording::Journal>();
  journal->recording = false;  // the calls still take effect, but leave no text behind
  auto gpu = std::make_shared<render::recording::Instance>(journal);
  FakeLoop loop;
  AppSources sources;
  sources.season = [&] { return SeasonClock{Season::winter, desk.effect}; };
  sources.seed_time_ns = 42;
  sources.shell = std::make_unique<NullShell>();
  AppState app(platform, clock, std::make_shared<FakeProxy>(), gpu, std::move(sources));
  app.resumed(loop);
  // Past the initial cover and the first scans, so the frames measured are steady ones.
  for (int i = 0; i < 300; ++i) {
    clock.advance(*loop.wake - clock.now());
    app.about_to_wait(loop);
  }
  std::uint64_t instances = 0;
  const std::uint64_t steps_before = steps_in(app.layers().front().scene.time);
  for (auto _ : bench) {
    clock.advance(*loop.wake - clock.now());
    app.about_to_wait(loop);
    for (const Layer& layer : app.layers()) instances += layer.output.instances.size();
  }
  // One step per frame shows every measured tick was a drawn frame.
  bench.counters["steps/frame"] = benchmark::Counter(
      static_cast<double>(steps_in(app.layers().front().scene.time) - steps_before) /
      static_cast<double>(bench.iterations()));
  bench.counters["instances/frame"] =
      benchmark::Counter(static_cast<double>(instances) / static_cast<double>(bench.iterations()));
}

MonitorInfo full_hd(const char* name, double x) {
  return with_taskbar(monitor_at(name, x, 0, 1920, 1080), {x, 1040, 1920, 40});
}

void BM_TickThreeLayersFrost(benchmark::State& bench) {
  run_ticks(bench, {{full_hd("0x1", 0), full_hd("0x2", 1920), full_hd("0x3", 3840)}, 6, EffectKind::frost});
}
BENCHMARK(BM_TickThreeLayersFrost)->Unit(benchmark::kMicrosecond);

// With an effect that draws nothing (dandelions are not built yet in this tree):
// what the tick costs around the effects.
void BM_TickThreeLayersEmptyEffect(benchmark::State& bench) {
  run_ticks(bench, {{full_hd("0x1", 0), full_hd("0x2", 1920), full_hd("0x3", 3840)}, 6, EffectKind::dandelions});
}
BENCHMARK(BM_TickThreeLayersEmptyEffect)->Unit(benchmark::kMicrosecond);

void BM_TickOne4KLayerTwentyWindowsFrost(benchmark::State& bench) {
  run_ticks(bench, {{with_taskbar(monitor_at("0x1", 0, 0, 3840, 2160, 2.0), {0, 2080, 3840, 80})}, 20, EffectKind::frost});
}
BENCHMARK(BM_TickOne4KLayerTwentyWindowsFrost)->Unit(benchmark::kMicrosecond);

void BM_TickOne4KLayerTwentyWindowsAurora(benchmark::State& bench) {
  run_ticks(bench,
            {{with_taskbar(monitor_at("0x1", 0, 0, 3840, 2160, 2.0), {0, 2080, 3840, 80})}, 20, EffectKind::aurora});
}
BENCHMARK(BM_TickOne4KLayerTwentyWindowsAurora)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace nivora::app::testing
