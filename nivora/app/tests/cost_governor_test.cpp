// The cost governor on a fake clock and a fake machine: when it steps down and up,
// that it settles on a steady cost, and that each step is logged once.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nivora/app/cost_governor.h"
#include "nivora/app/power.h"
#include "nivora/log.h"

namespace nivora::app {
namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

// What a frame costs on a fake machine, for what it draws.
using Machine = std::function<FrameCost(const GovernedDrawing&)>;

// The same time for every frame, whatever is drawn.
Machine cpu_per_frame(Duration cost) {
  return [cost](const GovernedDrawing&) { return FrameCost{cost, std::nullopt, std::nullopt}; };
}

// A fixed part plus a smooth field whose cost goes with its pixels.
Machine with_smooth_field(Duration fixed, Duration full_field) {
  return [=](const GovernedDrawing& d) {
    const double pixels = static_cast<double>(d.smooth_pass_scale) * d.smooth_pass_scale;
    return FrameCost{fixed + duration_cast<Duration>(full_field * pixels), std::nullopt, std::nullopt};
  };
}

// Frames at the governor's rate, each starting on its deadline and taking no wall time.
class GovernorRun {
public:
  explicit GovernorRun(bool enabled = true, std::uint32_t fps = MAINS_FPS)
      : governor(enabled), policy_fps(fps) {}

  void run(Duration length, const Machine& machine) {
    const Instant end = now + length;
    while (now < end) {
      const GovernedDrawing drawing = governor.drawing(policy_fps);
      governor.frame(now, machine(drawing), policy_fps);
      if (governor.level() != levels.back().level) levels.push_back({now, governor.level()});
      now += frame_period(governor.drawing(policy_fps).fps);
    }
  }

  // Seconds from `since` to the first level change after it.
  double seconds_to_next_step(Instant since) const {
    for (const Change& c : levels) {
      if (c.at > since) return std::chrono::duration<double>(c.at - since).count();
    }
    return -1.0;
  }

  std::size_t steps() const { return levels.size() - 1; }

  std::size_t log_lines() const {
    std::size_t n = 0;
    for (const std::string& line : capture.lines()) n += line.find("regulador:") != std::string::npos;
    return n;
  }

  struct Change {
    Instant at;
    std::size_t level;
  };

  log::Capture capture{log::Filter::parse("info")};
  CostGovernor governor;
  std::uint32_t policy_fps;
  Instant now = Instant{} + std::chrono::hours(1);
  std::vector<Change> levels{{Instant{}, 0}};
};

TEST(CostGovernorTest, StepsDownOnlyAfterThreeSecondsOverBudget) {
  GovernorRun r;
  r.run(milliseconds(2900), cpu_per_frame(milliseconds(20)));  // 60 % of a core
  EXPECT_EQ(r.governor.level(), 0u) << "a short burst changes nothing";
  r.run(milliseconds(200), cpu_per_frame(milliseconds(20)));
  EXPECT_EQ(r.governor.level(), 1u);
  EXPECT_EQ(r.governor.drawing(MAINS_FPS), (GovernedDrawing{30, 0.5f})) << "smooth fields first";
  EXPECT_TRUE(r.capture.contains(
      "INFO nivora_app::app: regulador: 30 quadros/s, campos suaves a 100% → 30 quadros/s, campos suaves a 50% "
      "(custo 60.00%, orçamento 25.00%)"));

  // A cost that falls under budget in between starts the count again.
  GovernorRun interrupted;
  interrupted.run(seconds(2), cpu_per_frame(milliseconds(20)));
  interrupted.run(seconds(1), cpu_per_frame(milliseconds(2)));
  interrupted.run(milliseconds(2900), cpu_per_frame(milliseconds(20)));
  EXPECT_EQ(interrupted.governor.level(), 0u);
}

TEST(CostGovernorTest, SettlesOnASteadyCostWithOneLogLinePerStep) {
  struct Case {
    const char* name;
    Machine machine;
    std::uint32_t policy_fps;
    GovernedDrawing settled;
    std::size_t steps;
  };
  const Case cases[] = {
      {"cheap frames", cpu_per_frame(milliseconds(2)), MAINS_FPS, {30, 1.0f}, 0},
      {"cost near the budget", cpu_per_frame(microseconds(8300)), MAINS_FPS, {30, 1.0f}, 0},
      {"coarse fields are enough", with_smooth_field(milliseconds(4), milliseconds(16)), MAINS_FPS, {30, 0.5f}, 1},
      {"fewer frames needed", cpu_per_frame(milliseconds(12)), MAINS_FPS, {20, 0.5f}, 2},
      {"the cheapest level", cpu_per_frame(milliseconds(20)), MAINS_FPS, {10, 0.5f}, 4},
      {"over budget even there", cpu_per_frame(milliseconds(80)), MAINS_FPS, {10, 0.5f}, 4},
      // On battery every rate from 15 up is the policy's 15: one step, not three.
      {"on battery", cpu_per_frame(milliseconds(20)), BATTERY_FPS, {10, 0.5f}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GovernorRun r(true, c.policy_fps);
    r.run(seconds(60), c.machine);
    EXPECT_EQ(r.governor.drawing(c.policy_fps), c.settled);
    EXPECT_EQ(r.steps(), c.steps);
    EXPECT_EQ(r.log_lines(), c.steps);
    const std::size_t settled_at = r.levels.size();
    r.run(std::chrono::minutes(10), c.machine);
    EXPECT_EQ(r.levels.size(), settled_at) << "no step back up and down again";
  }
}

TEST(CostGovernorTest, StepsBackUpOneLevelPerTenSecondsOnceTheCostFalls) {
  struct Case {
    const char* name;
    Machine busy;
    Machine calm;
    std::size_t busy_level;
    std::size_t calm_level;
  };
  const Case cases[] = {
      {"all the way", cpu_per_frame(milliseconds(20)), cpu_per_frame(milliseconds(2)), 4, 0},
      // 6 ms a frame fits at 20 frames/s (12 %) and even at 30 (18 %), but the full
      // fields, measured 2.3 times dearer on the way down, would not (45 %).
      {"to the coarse fields", with_smooth_field(milliseconds(10), milliseconds(30)),
       with_smooth_field(milliseconds(3), milliseconds(12)), 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GovernorRun r;
    r.run(seconds(30), c.busy);
    ASSERT_EQ(r.governor.level(), c.busy_level);
    const std::size_t down_steps = r.steps();
    const Instant calm_from = r.now;
    r.run(std::chrono::minutes(3), c.calm);
    EXPECT_EQ(r.governor.level(), c.calm_level);
    // The window in progress when the cost falls may already count.
    EXPECT_GE(r.seconds_to_next_step(calm_from), 9.0);
    EXPECT_LT(r.seconds_to_next_step(calm_from), 11.5);
    for (std::size_t i = down_steps + 2; i < r.levels.size(); ++i) {
      EXPECT_GE(std::chrono::duration<double>(r.levels[i].at - r.levels[i - 1].at).count(), 10.0)
          << "one level at a time";
    }
    EXPECT_EQ(r.log_lines(), r.steps());
  }
}

TEST(CostGovernorTest, TheDearestOfLoopProcessorAndGpuTimeIsJudged) {
  struct Case {
    const char* name;
    FrameCost cost;  // wall, processor, GPU
    std::size_t level;
  };
  const Case cases[] = {
      {"GPU over budget", {milliseconds(1), milliseconds(1), milliseconds(20)}, 1},
      {"processor over budget (a rasteriser's threads)", {milliseconds(5), milliseconds(20), milliseconds(1)}, 1},
      {"the loop over budget (a busy machine)", {milliseconds(20), milliseconds(2), std::nullopt}, 1},
      {"all within", {milliseconds(5), milliseconds(5), milliseconds(5)}, 0},
      {"only the loop's figure", {milliseconds(5), std::nullopt, std::nullopt}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GovernorRun r;
    r.run(milliseconds(3100), [&](const GovernedDrawing&) { return c.cost; });
    EXPECT_EQ(r.governor.level(), c.level);
  }
}

TEST(CostGovernorTest, IdleTimeDoesNotCountAsACheapWindow) {
  GovernorRun r;
  r.run(milliseconds(2500), cpu_per_frame(milliseconds(20)));
  r.governor.pause();
  r.now += std::chrono::minutes(1);
  r.run(milliseconds(1100), cpu_per_frame(milliseconds(20)));
  EXPECT_EQ(r.governor.level(), 1u) << "the third window over budget comes right after the pause";
}

// Programs compiled as shapes first appear and a scene still filling make the first
// seconds dear; a start must not leave the program at a lower level for good.
TEST(CostGovernorTest, TheFirstSecondsAfterADrawingStartsAreNotJudged) {
  GovernorRun r;
  r.governor.settle(r.now);
  r.run(GOVERNOR_SETTLE_TIME, cpu_per_frame(milliseconds(40)));
  r.run(seconds(20), cpu_per_frame(milliseconds(5)));
  EXPECT_EQ(r.steps(), 0u) << "stepped down for the start";

  // Afterwards a dear drawing is judged as always, from the end of the settling.
  GovernorRun dear;
  dear.governor.settle(dear.now);
  const Instant settled = dear.now + GOVERNOR_SETTLE_TIME;
  dear.run(GOVERNOR_SETTLE_TIME + seconds(5), cpu_per_frame(milliseconds(20)));
  EXPECT_NEAR(dear.seconds_to_next_step(settled), 3.0, 0.1);
}

TEST(CostGovernorTest, TurnedOffItNeverStepsButStillReportsTheCost) {
  GovernorRun r(false);
  r.run(seconds(60), cpu_per_frame(milliseconds(20)));
  EXPECT_EQ(r.governor.drawing(MAINS_FPS), (GovernedDrawing{30, 1.0f}));
  EXPECT_EQ(r.log_lines(), 0u);
  EXPECT_EQ(r.governor.describe(MAINS_FPS), "regulador desligado; ciclo 60.00% (orçamento 25.00%)");

  GovernorRun on;
  on.run(seconds(2), [](const GovernedDrawing&) {
    return FrameCost{milliseconds(2), milliseconds(3), milliseconds(4)};
  });
  EXPECT_EQ(on.governor.describe(MAINS_FPS),
            "regulador 30 quadros/s, campos suaves a 100%; ciclo 6.00%, processo 9.00% de um núcleo, "
            "GPU 4.00 ms por quadro (orçamento 25.00%)");
}

TEST(CostGovernorTest, EnvironmentVariableTurnsItOff) {
  struct Case {
    const char* value;
    bool enabled;
  };
  const Case cases[] = {{nullptr, true}, {"", true}, {"on", true}, {"1", true}, {"off", false}, {"0", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(governor_enabled(c.value), c.enabled) << (c.value ? c.value : "(unset)");
  }
}

TEST(CostGovernorTest, TheLoopAlwaysRestsAQuarterPeriodAfterTheWork) {
  const Duration period = frame_period(30);
  const Duration rest = duration_cast<Duration>(period * MIN_SLEEP_SHARE);
  const Instant deadline = Instant{} + std::chrono::hours(1);
  struct Case {
    const char* name;
    Duration work_end;  // relative to the deadline
    Duration wake;      // relative to the deadline
  };
  const Case cases[] = {
      {"a cheap frame waits for its deadline", -milliseconds(20), Duration{}},
      {"a frame ending just before its deadline", -milliseconds(1), rest - milliseconds(1)},
      {"a late frame", milliseconds(80), milliseconds(80) + rest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(next_wake(deadline, deadline + c.work_end, period), deadline + c.wake);
  }
}

}  // namespace
}  // namespace nivora::app
