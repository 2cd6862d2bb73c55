// A tray program runs for weeks: effect clocks and the shaders' time must stay
// exact and smooth long after a single-precision sum would have frozen.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "frost_test_support.h"
#include "nivora/core/effects/aurora_effect.h"
#include "nivora/core/stepping.h"

namespace nivora {
namespace {

using namespace frost_test;

constexpr std::uint64_t DAY_60_STEPS = 60ull * 86'400 * 30;

class CountingEffect final : public Effect {
public:
  EffectKind kind() const override { return EffectKind::frost; }
  void reset(const Scene&) override {}
  void step(float, const Scene&) override {}
  void render(const Scene&, FrameOutput&) const override {}
  void set_intensity(float) override {}
  void set_snow_settings(const SnowSettings&) override {}
  bool special() override { return true; }
  std::uint64_t particle_count() const override { return 0; }
};

TEST(LongRun, SceneTimeIsExactAfterSixtyDays) {
  Scene scene;
  scene.time = static_cast<double>(DAY_60_STEPS) / 30.0;
  CountingEffect effect;
  for (int i = 0; i < 1000; ++i) run_step(effect, scene);
  EXPECT_EQ(steps_in(scene.time), DAY_60_STEPS + 1000);
  EXPECT_EQ(scene.time, static_cast<double>(DAY_60_STEPS + 1000) / 30.0) << "no drift from summing 1/30";
}

TEST(LongRun, ShaderTimeAdvancesByOneStepPerStepAtDaySixty) {
  Scene scene;
  scene.time = static_cast<double>(DAY_60_STEPS) / 30.0;
  CountingEffect effect;
  int wraps = 0;
  float previous = shader_time(scene.time);
  // Long enough to pass one wrap of the shader clock.
  for (int i = 0; i < 200'000; ++i) {
    run_step(effect, scene);
    const float now = shader_time(scene.time);
    if (now < previous) {
      ++wraps;
    } else {
      ASSERT_NEAR(now - previous, 1.0f / 30.0f, 0.001f) << "step " << i;
    }
    previous = now;
  }
  EXPECT_EQ(wraps, 1);
}

TEST(LongRun, ShaderSinesPassTheWrapUnbroken) {
  // The rates the shaders use for periodic motion, in radians per second.
  const double rates[] = {0.11, 0.13, 0.15, 0.18, 0.2, 0.3, 0.6, 3.0, 5.0};
  const double before = 3.0 * SHADER_TIME_PERIOD - 1.0 / 60.0;
  const double after = 3.0 * SHADER_TIME_PERIOD + 1.0 / 60.0;
  for (const double rate : rates) {
    const float r = static_cast<float>(rate);
    const float jump = std::sin(r * shader_time(after)) - std::sin(r * shader_time(before));
    EXPECT_LT(std::fabs(jump), r / 30.0f + 0.002f) << "rate " << rate;
  }
}

// A step count near `near` at which the flakes' sway (0.7 rad/s) is back in
// phase with step 0, so an effect there should move exactly as on its first day.
std::uint64_t sway_period_offset(std::uint64_t near) {
  const double steps_per_turn = 2.0 * std::numbers::pi / (0.7 / 30.0);
  std::uint64_t best = 0;
  double best_error = 1.0;
  const auto first = static_cast<std::uint64_t>(static_cast<double>(near) / steps_per_turn);
  for (std::uint64_t k = first; k < first + 2000; ++k) {
    const double exact = static_cast<double>(k) * steps_per_turn;
    const double error = std::fabs(exact - std::round(exact));
    if (error < best_error) {
      best_error = error;
      best = static_cast<std::uint64_t>(std::llround(exact));
    }
  }
  return best;
}

template <typename E>
void expect_same_motion_on_day_sixty(const char* name, E& first_day, const Scene& start) {
  // A copy of the effect moved 60 days on, to a step where the sway is in phase.
  E later = first_day;
  later.set_clock_steps(first_day.clock_steps() + sway_period_offset(DAY_60_STEPS));
  Scene scene_a = start;
  Scene scene_b = start;
  FrameOutput a;
  FrameOutput b;
  for (int step = 0; step < 90; ++step) {
    run_step(first_day, scene_a);
    run_step(later, scene_b);
    a.clear();
    b.clear();
    first_day.render(scene_a, a);
    later.render(scene_b, b);
    ASSERT_EQ(a.instances.size(), b.instances.size()) << name << " step " << step;
    for (std::size_t i = 0; i < a.instances.size(); ++i) {
      ASSERT_NEAR(a.instances[i].pos.x, b.instances[i].pos.x, 0.01f) << name << " step " << step;
      ASSERT_NEAR(a.instances[i].pos.y, b.instances[i].pos.y, 0.01f) << name << " step " << step;
    }
  }
  EXPECT_GT(later.clock(), 60.0 * 86'400.0);
}

TEST(LongRun, FrostAndAuroraMoveOnDaySixtyAsOnTheFirstDay) {
  Scene scene = desktop(480, 270);
  show_windows(scene, {{60, 80, 200, 120, 1}});
  // Past the initial cover and the fast icicle start, with flakes in the air.
  auto frost = make_frost(scene, 11);
  run_steps(*frost, scene, 300);
  expect_same_motion_on_day_sixty("frost", *frost, scene);

  Scene aurora_scene = desktop(480, 270);
  AuroraEffect aurora(derive_aurora_seeds(12));
  aurora.set_intensity(1.0f);
  aurora.set_snow_settings({});
  aurora.reset(aurora_scene);
  aurora.special();
  run_steps(aurora, aurora_scene, 300);
  expect_same_motion_on_day_sixty("aurora", aurora, aurora_scene);
}

TEST(LongRun, FlakeSwayKeepsItsRateAtDaySixty) {
  WinterState state;
  state.steps = DAY_60_STEPS;
  float previous = state.clock_angle(0.7);
  for (int i = 0; i < 600; ++i) {
    ++state.steps;
    const float angle = state.clock_angle(0.7);
    float delta = angle - previous;
    if (delta < 0.0f) delta += 2.0f * std::numbers::pi_v<float>;
    ASSERT_NEAR(delta, 0.7f / 30.0f, 1e-5f) << "step " << i;
    previous = angle;
  }
}

}  // namespace
}  // namespace nivora
