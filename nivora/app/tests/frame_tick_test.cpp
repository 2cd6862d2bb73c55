// The frame tick: its gates, pacing, scanning, idle and full-screen layers, the cursor.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "nivora/core/stepping.h"

namespace nivora::app::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

class FrameTickTest : public AppTest {
protected:
  // The viewport lines of the journal: one per drawn frame, with the drawn size.
  std::size_t frames_of(const std::string& size) const { return journal_count("set_viewport 0 0 " + size); }
};

TEST_F(FrameTickTest, PeriodicChecksRunBehindTheirTimeGates) {
  start();
  const int monitors = platform.monitor_reads;
  const int power = platform.power_reads;
  const int seasons = season_reads;
  for (int i = 1; i <= 310; ++i) tick_after(milliseconds(100));  // 31 s in 100 ms ticks
  EXPECT_EQ(platform.monitor_reads - monitors, 10) << "every 3 s";
  EXPECT_EQ(platform.power_reads - power, 31) << "every 1 s";
  EXPECT_EQ(season_reads - seasons, 1) << "every 30 s";
}

TEST_F(FrameTickTest, FramesFollowTheirDeadlinesAndALateFrameDoesNotCatchUp) {
  start();
  const Instant t0 = clock.now();
  tick();
  ASSERT_TRUE(loop.wake);
  EXPECT_EQ(*loop.wake - t0, nanoseconds(33'333'335));
  const std::size_t drawn = presents();

  tick_after(milliseconds(10));
  EXPECT_EQ(presents(), drawn) << "before the deadline nothing is drawn";
  EXPECT_EQ(*loop.wake - t0, nanoseconds(33'333'335)) << "and the loop waits for the deadline";

  // A frame that starts 80 ms after its deadline: the next one follows after the
  // loop's shortest rest, a quarter period, not at once and not to catch up.
  clock.advance(nanoseconds(33'333'335) - milliseconds(10) + milliseconds(80));
  const Instant late = clock.now();
  const Duration rest = nanoseconds(33'333'335 / 4);
  tick();
  EXPECT_EQ(*loop.wake, late + rest);
  tick();
  EXPECT_EQ(presents(), drawn + 1) << "not before the rest";
  run_frames(1);
  EXPECT_EQ(presents(), drawn + 2);
  EXPECT_EQ(*loop.wake, late + rest + nanoseconds(33'333'335)) << "then the normal period resumes";
}

TEST_F(FrameTickTest, OnBatteryFramesComeAtFifteenPerSecondWithTwoStepsEach) {
  platform.power.on_battery = true;
  start();
  run_frames(2);
  const double time = layer(0).scene.time;
  const Instant before = clock.now();
  run_frames(1);
  EXPECT_EQ(clock.now() - before, nanoseconds(66'666'670));
  EXPECT_EQ(steps_in(layer(0).scene.time) - steps_in(time), 2u) << "animation speed is unchanged";
}

TEST_F(FrameTickTest, DesktopIsScannedEveryHundredMillisecondsOrEveryFrameWhileAWindowMoves) {
  platform.windows = {{200, 200, 600, 400, 7}};
  start();
  run_frames(1);
  EXPECT_EQ(platform.desktop_reads, 1) << "the first running tick scans";
  run_frames(2);  // 67 ms later
  EXPECT_EQ(platform.desktop_reads, 1);
  run_frames(1);  // 100 ms
  EXPECT_EQ(platform.desktop_reads, 2);

  platform.windows = {{260, 200, 600, 400, 7}};  // dragged
  run_frames(3);
  const int after_move = platform.desktop_reads;
  run_frames(10);
  EXPECT_EQ(platform.desktop_reads, after_move + 10) << "every frame while the motion timer runs";

  // 0.6 s after the last movement the scans slow down again.
  run_frames(30);
  const int settled = platform.desktop_reads;
  run_frames(9);
  EXPECT_EQ(platform.desktop_reads, settled + 3);
}

TEST_F(FrameTickTest, IdleLayersAreClearedOnceAndTheLoopWakesEverySecond) {
  platform.monitor_list.push_back(monitor_at("0x20002", 1920, 0, 1280, 1024));
  start();
  run_frames(3);
  const double time = layer(0).scene.time;
  const std::size_t shown = presents();
  const std::size_t draws = journal_count("draw ");
  const std::size_t full_size = frames_of("1920 1080 0 1");
  platform.power.session_locked = true;
  tick_after(seconds(1));
  EXPECT_EQ(presents(), shown + 2) << "each layer drawn once";
  EXPECT_EQ(journal_count("draw "), draws) << "with nothing in it";
  EXPECT_EQ(frames_of("1920 1080 0 1"), full_size + 1) << "over the whole surface, taskbar area included";
  EXPECT_FALSE(app->policy().running);
  EXPECT_EQ(*loop.wake, clock.now() + seconds(1));
  const std::size_t drawn = presents();
  for (int i = 0; i < 5; ++i) tick_after(seconds(1));
  EXPECT_EQ(presents(), drawn) << "nothing more is drawn while idle";
  EXPECT_EQ(layer(0).scene.time, time) << "nothing is stepped while idle";

  platform.power.session_locked = false;
  tick_after(seconds(1));
  EXPECT_TRUE(app->policy().running);
  EXPECT_EQ(steps_in(layer(0).scene.time) - steps_in(time), 4u)
      << "the frame after a second of idling is capped, so at most four steps run";
}

TEST_F(FrameTickTest, AFullScreenLayerIsDrawnEmptyOnceThenSkippedUntilTheWindowCloses) {
  platform.monitor_list.push_back(monitor_at("0x20002", 1920, 0, 1280, 1024));
  start();
  run_frames(1);
  platform.windows = {{1921, 1, 1279, 1023, 9}};  // within two pixels of monitor 2
  run_frames(3);                                  // the next scan sees it
  ASSERT_TRUE(layer(1).fullscreen);
  EXPECT_FALSE(layer(0).fullscreen);
  const double time = layer(1).scene.time;
  const std::size_t empty = frames_of("1280 1024 0 1");
  run_frames(20);
  EXPECT_EQ(frames_of("1280 1024 0 1"), empty) << "drawn empty only once";
  EXPECT_EQ(layer(1).scene.time, time) << "not stepped";
  EXPECT_GE(layer(0).scene.time, 20.0 / 30.0) << "the other layer runs on";

  platform.windows.clear();
  run_frames(4);
  EXPECT_FALSE(layer(1).fullscreen);
  EXPECT_GT(layer(1).scene.time, time) << "resumes after the next scan";
}

TEST_F(FrameTickTest, CursorIsGivenInLayerPixelsWithASmoothedVelocity) {
  MonitorInfo second = monitor_at("0x20002", 1920, 100, 1280, 1024);
  second.pixel_factor = 2.0;
  platform.monitor_list.push_back(second);
  start();
  platform.cursor = PointF64{2000, 300};
  run_frames(1);
  const Scene& s = layer(1).scene;
  EXPECT_TRUE(s.cursor_present);
  EXPECT_FLOAT_EQ(s.cursor.x, 160.0f);
  EXPECT_FLOAT_EQ(s.cursor.y, 400.0f);
  EXPECT_EQ(s.cursor_velocity.x, 0.0f) << "no velocity on the first frame on the layer";
  EXPECT_FALSE(layer(0).scene.cursor_present);

  platform.cursor = PointF64{2010, 300};
  run_frames(1);
  const float dt = std::chrono::duration<float>(nanoseconds(33'333'335)).count();
  EXPECT_NEAR(s.cursor_velocity.x, 0.6f * 20.0f / dt, 0.01f);
  platform.cursor = PointF64{2010, 300};
  run_frames(1);
  EXPECT_NEAR(s.cursor_velocity.x, 0.4f * 0.6f * 20.0f / dt, 0.01f) << "the old velocity fades";

  // The right and bottom edges belong to the next monitor.
  struct Edge {
    PointF64 at;
    bool on_second;
  };
  for (const Edge& e : {Edge{{1920, 100}, true}, Edge{{3200, 300}, false}, Edge{{2000, 1124}, false},
                        Edge{{1919.5, 300}, false}}) {
    platform.cursor = e.at;
    run_frames(1);
    EXPECT_EQ(s.cursor_present, e.on_second) << e.at.x << "," << e.at.y;
    if (!e.on_second) {
      EXPECT_EQ(s.cursor_velocity.x, 0.0f);
    }
  }
  platform.cursor.reset();
  run_frames(1);
  EXPECT_FALSE(s.cursor_present) << "an unreadable cursor is on no layer";
}

TEST_F(FrameTickTest, WithoutAGpuNothingIsSteppedOrDrawnAndTheLoopWakesEverySecond) {
  gpu->refuse_adapter = "nenhum";
  stats = true;
  start();
  EXPECT_TRUE(capture.contains("ERROR nivora_app::app: camada não criada: sem adaptador gráfico: nenhum"));
  EXPECT_TRUE(app->layers().empty());
  for (int i = 0; i < 400; ++i) tick_after(milliseconds(40));
  ASSERT_TRUE(loop.wake);
  EXPECT_EQ(*loop.wake, clock.now() + seconds(1));
  EXPECT_EQ(presents(), 0u);
  EXPECT_FALSE(capture.contains("stats:"));
}

TEST_F(FrameTickTest, StatisticsLineComesAfterTenSecondsOfRunningFrames) {
  stats = true;
  platform.monitor_list.push_back(monitor_at("0x20002", 1920, 0, 1280, 1024));
  start();
  run_frames(290);
  EXPECT_FALSE(capture.contains("stats:"));
  run_frames(20);
  std::size_t lines = 0;
  for (const std::string& line : capture.lines()) {
    if (line.find("stats:") == std::string::npos) continue;
    ++lines;
    // 301 frames over the 300 periods of the window; the fake clock does not
    // move during a tick, so the work time is zero.
    EXPECT_NE(line.find("INFO nivora_app::app: stats: 30.1 quadros/s (limite 30), 0.00 ms de CPU por quadro, "
                        "0.00% de um núcleo no ciclo, "),
              std::string::npos)
        << line;
    EXPECT_NE(line.find(" partículas"), std::string::npos);
  }
  EXPECT_EQ(lines, 1u);
  // Idle ticks are no frames: no line however long the pause.
  app->preferences().paused = true;
  app->recompute_policy();
  for (int i = 0; i < 30; ++i) tick_after(seconds(1));
  std::size_t after_pause = 0;
  for (const std::string& line : capture.lines()) after_pause += line.find("stats:") != std::string::npos;
  EXPECT_EQ(after_pause, 1u);
}

}  // namespace
}  // namespace nivora::app::testing

namespace nivora::app::testing {
namespace {

struct BusyMachineCase {
  const char* name;
  bool governor;
  Level intensity;
  GovernedDrawing settled;
};

class BusyMachineTest : public AppTest, public ::testing::WithParamInterface<BusyMachineCase> {};

// Every frame takes 40 ms of processor time: more than a period at 30 frames/s.
TEST_P(BusyMachineTest, FramesAreGovernedAndTheLoopAlwaysRests) {
  const BusyMachineCase& c = GetParam();
  governor = c.governor;
  stats = true;
  frame_work = std::chrono::milliseconds(40);
  start();
  app->preferences().intensity = c.intensity;
  app->apply_intensity();
  const Instant end = clock.now() + std::chrono::seconds(40);
  while (clock.now() < end) {
    const Duration period = frame_period(app->governor().drawing(app->policy().fps).fps);
    const std::size_t drawn = presents();
    run_frames(1);
    if (presents() == drawn) continue;
    ASSERT_TRUE(loop.wake);
    ASSERT_GE(*loop.wake - clock.now(), period / 4) << "after a frame the loop rests";
  }
  EXPECT_EQ(app->governor().drawing(app->policy().fps), c.settled);
  EXPECT_EQ(layer(0).renderer->smooth_pass_scale, c.settled.smooth_pass_scale) << "the renderer is told";
  const std::string state = c.governor ? "regulador " + describe(c.settled) : "regulador desligado";
  EXPECT_NE(capture.lines().back().find(state), std::string::npos) << capture.lines().back();
}

INSTANTIATE_TEST_SUITE_P(
    Governor, BusyMachineTest,
    ::testing::Values(BusyMachineCase{"governed", true, Level::medium, {10, 0.5f}},
                      BusyMachineCase{"high_intensity_governed_too", true, Level::high, {10, 0.5f}},
                      BusyMachineCase{"turned_off", false, Level::medium, {30, 1.0f}}),
    [](const ::testing::TestParamInfo<BusyMachineCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace nivora::app::testing
