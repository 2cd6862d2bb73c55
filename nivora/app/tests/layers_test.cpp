// Building layers over the monitors, the shared GPU context, failures, and the monitor check.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "nivora/app/monitor_plan.h"

namespace nivora::app::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Passes everything to the recording instance, but refuses the first adapter requests.
class FlakyInstance final : public render::gpu::Instance {
public:
  FlakyInstance(std::shared_ptr<render::recording::Instance> inner, int refusals)
      : inner_(std::move(inner)), refusals_(refusals) {}
  nivora::Result<std::shared_ptr<render::gpu::Adapter>> request_adapter(
      const render::gpu::AdapterOptions& options) override {
    if (refusals_ > 0) {
      --refusals_;
      return nivora::Error{"ocupado"};
    }
    return inner_->request_adapter(options);
  }
  nivora::Result<std::shared_ptr<render::gpu::Surface>> create_surface(
      const render::gpu::SurfaceSource& source) override {
    return inner_->create_surface(source);
  }

private:
  std::shared_ptr<render::recording::Instance> inner_;
  int refusals_;
};

class LayersTest : public AppTest {
protected:
  LayersTest() {
    platform.monitor_list = {office_monitor(), monitor_at("0x20002", 1920, 0, 1280, 1024, 1.5)};
  }
};

TEST_F(LayersTest, OneLayerPerMonitorOnOneSharedDevice) {
  start();
  ASSERT_EQ(app->layers().size(), 2u);
  EXPECT_TRUE(capture.contains("INFO nivora_app::app: 2 monitor(es)"));
  EXPECT_TRUE(capture.contains("INFO nivora_app::app: camada 0x10001 1920×1040 px, escala 1"));
  EXPECT_TRUE(capture.contains("INFO nivora_app::app: camada 0x20002 1280×1024 px, escala 1"));
  EXPECT_EQ(journal_count("request_adapter"), 1u) << "the GPU context comes with the first layer only";
  EXPECT_EQ(journal_count("create_surface win32"), 2u);
  EXPECT_TRUE(journal_count("configure 1920x1080 ") == 1u)
      << "the surface covers the whole monitor, taskbar included";
  EXPECT_TRUE(layer(0).floor_on_taskbar);
  EXPECT_FLOAT_EQ(layer(1).scene.scale, 1.5f);
  EXPECT_FLOAT_EQ(layer(1).scene.corner_radius, 15.0f);
  EXPECT_EQ(layer(1).output.pass, PASS_NONE) << "the frame starts empty";

  run_frames(1);
  // Every pass of the frame (the scene's and the one that prepares its terms) stops at the taskbar.
  EXPECT_GE(journal_count("set_viewport 0 0 1920 1040 0 1"), 1u) << "the scene above the taskbar is drawn";
  EXPECT_EQ(journal_count("set_viewport 0 0 1920 1080"), 0u) << "nothing is drawn over the taskbar";
}

TEST_F(LayersTest, AMonitorWhoseWindowFailsIsLeftWithoutALayer) {
  platform.refuse_window_for = {"0,0"};
  start();
  ASSERT_EQ(app->layers().size(), 1u);
  EXPECT_EQ(layer(0).monitor.name, "0x20002");
  EXPECT_TRUE(capture.contains("ERROR nivora_app::app: camada não criada: janela recusada"));
}

TEST_F(LayersTest, WhenTheFirstGpuContextFailsTheNextMonitorAndLaterChecksTryAgain) {
  auto flaky = std::make_shared<FlakyInstance>(gpu, 1);
  AppSources sources;
  sources.season = [] { return SeasonClock{}; };
  sources.shell = std::make_unique<FakeShell>(shell_calls, &platform, std::nullopt);
  app = std::make_unique<AppState>(platform, clock, proxy, flaky, std::move(sources));
  app->resumed(loop);
  ASSERT_EQ(app->layers().size(), 1u);
  EXPECT_EQ(layer(0).monitor.name, "0x20002");
  EXPECT_TRUE(capture.contains("camada não criada: sem adaptador gráfico: ocupado"));
  EXPECT_TRUE(platform.alive_windows.size() == 1u) << "the failed monitor's window is destroyed";

  // The next monitor check tries the missing layer again and leaves the working one be.
  const Effect* effect = layer(0).effect.get();
  tick_after(seconds(3));
  ASSERT_EQ(app->layers().size(), 2u);
  EXPECT_EQ(layer(0).monitor.name, "0x10001") << "in monitor order";
  EXPECT_EQ(layer(1).effect.get(), effect);
  EXPECT_FALSE(capture.contains("os monitores mudaram"));
}

std::size_t lines_with(const log::Capture& capture, std::string_view level, std::string_view text) {
  std::size_t count = 0;
  for (const std::string& line : capture.lines()) {
    if (line.find(level) != std::string::npos && line.find(text) != std::string::npos) ++count;
  }
  return count;
}

TEST_F(LayersTest, AMonitorThatKeepsFailingIsRetriedLessAndLessOftenAndLogsOnce) {
  platform.monitor_list = {office_monitor()};
  platform.refuse_window_for = {"0,0"};
  start();
  std::vector<Duration> gaps;
  Instant last_attempt = clock.now();
  int attempts = platform.windows_requested;
  const Instant day_later = clock.now() + std::chrono::hours(24);
  while (clock.now() < day_later) {
    tick_after(MONITOR_CHECK_INTERVAL);
    if (platform.windows_requested == attempts) continue;
    attempts = platform.windows_requested;
    gaps.push_back(clock.now() - last_attempt);
    last_attempt = clock.now();
  }

  ASSERT_GE(gaps.size(), 8u);
  EXPECT_EQ(gaps[0], seconds(3));
  for (std::size_t i = 1; i < gaps.size(); ++i) {
    EXPECT_EQ(gaps[i], std::min<Duration>(gaps[i - 1] * 2, std::chrono::minutes(5))) << "gap " << i;
  }
  EXPECT_EQ(gaps.back(), std::chrono::minutes(5));
  EXPECT_LT(attempts, 300) << "not one attempt per monitor check (28 800 a day)";
  EXPECT_EQ(lines_with(capture, "ERROR", "camada não criada"), 1u);
  EXPECT_EQ(lines_with(capture, "DEBUG", "camada não criada"), static_cast<std::size_t>(attempts - 1));

  // Once the window can be made again, the next due attempt builds the layer and
  // a later failure starts the schedule afresh.
  platform.refuse_window_for.clear();
  tick_after(std::chrono::minutes(5));
  ASSERT_EQ(app->layers().size(), 1u);
  EXPECT_TRUE(app->layer_retries().empty());
}

TEST_F(LayersTest, ChangedMonitorsRebuildEveryLayer) {
  start();
  tick();
  const Effect* effect = layer(0).effect.get();
  platform.monitor_list[1].scale = 1.25;
  tick_after(seconds(2));
  EXPECT_EQ(layer(0).effect.get(), effect) << "checked at most every 3 s";
  tick_after(seconds(1));
  EXPECT_TRUE(capture.contains("INFO nivora_app::app: os monitores mudaram; a recriar camadas"));
  ASSERT_EQ(app->layers().size(), 2u);
  EXPECT_NE(layer(0).effect.get(), effect) << "all layers start again";
  EXPECT_FLOAT_EQ(layer(1).scene.scale, 1.25f);

  platform.monitor_list.pop_back();
  tick_after(seconds(3));
  EXPECT_EQ(app->layers().size(), 1u);
  EXPECT_EQ(platform.alive_windows.size(), 1u);
}

TEST_F(LayersTest, ATaskbarOnlyChangeUpdatesTheDockAndForcesAScan) {
  platform.monitor_list = {with_taskbar(monitor_at("0x10001", 0, 0, 1920, 1080), {0, 0, 60, 1080})};
  start();
  tick_after(seconds(3) - milliseconds(20));  // a frame with a scan, just before the monitor check
  const Effect* effect = layer(0).effect.get();
  const int scans = platform.desktop_reads;
  platform.monitor_list[0].taskbar = {0, 0, 90, 1080};
  tick_after(milliseconds(20));  // the check, well within the 100 ms scan gate
  EXPECT_EQ(layer(0).effect.get(), effect) << "no recreation";
  EXPECT_FALSE(capture.contains("os monitores mudaram"));
  EXPECT_EQ(layer(0).monitor.taskbar.w, 90.0);
  EXPECT_EQ(platform.desktop_reads, scans + 1) << "the next frame rescans at once";
  EXPECT_EQ(layer(0).scene.dock.w, 90.0f) << "the scan hands the new dock to the scene";
}

TEST_F(LayersTest, MovingTheTaskbarOffTheFloorRebuildsTheLayers) {
  start();
  tick();
  platform.monitor_list[0].taskbar = {0, 0, 1920, 40};
  tick_after(seconds(3));
  EXPECT_TRUE(capture.contains("os monitores mudaram; a recriar camadas"));
  EXPECT_FALSE(layer(0).floor_on_taskbar);
  EXPECT_EQ(layer(0).scene.height, 1080.0f);
}

TEST_F(LayersTest, AFloodOfMonitorsGetsABoundedSetOfLayersAndSaysSoOnce) {
  platform.monitor_list.clear();
  for (int i = 0; i < 64; ++i) platform.monitor_list.push_back(monitor_at("same" + std::to_string(i), 0, 0, 1920, 1080));
  for (int i = 0; i < 64; ++i) {
    platform.monitor_list.push_back(monitor_at("row" + std::to_string(i), 1920 + 640 * i, 0, 640, 480));
  }
  platform.monitor_list[5].primary = true;
  start();
  ASSERT_EQ(app->layers().size(), MAX_LAYERS);
  EXPECT_EQ(layer(0).monitor.name, "same5") << "of the copies, the primary one";
  EXPECT_EQ(layer(1).monitor.name, "row0");
  EXPECT_EQ(journal_count("create_surface"), MAX_LAYERS) << "no surface for a monitor without a layer";
  EXPECT_EQ(lines_with(capture, "INFO", "63 monitor(es) sobreposto(s) a um com camada, sem camada própria: "
                                        "same0, same1, same2, same3, same4, same6, same7, same8 e mais 55"),
            1u);
  EXPECT_EQ(lines_with(capture, "WARN", "49 monitor(es) sem camada (no máximo 16 camadas e 16588800 px ao todo): "
                                        "row15, row16"),
            1u);

  const std::size_t presented = presents();
  run_frames(3);
  EXPECT_EQ(presents(), presented + 3 * MAX_LAYERS) << "every layer keeps drawing";

  // The same flood at the next checks: nothing rebuilt, nothing logged again.
  const Effect* effect = layer(0).effect.get();
  tick_after(MONITOR_CHECK_INTERVAL);
  tick_after(MONITOR_CHECK_INTERVAL);
  EXPECT_EQ(layer(0).effect.get(), effect);
  EXPECT_FALSE(capture.contains("os monitores mudaram"));
  EXPECT_EQ(lines_with(capture, "WARN", "sem camada"), 1u);
  EXPECT_EQ(journal_count("create_surface"), MAX_LAYERS);
}

}  // namespace
}  // namespace nivora::app::testing
