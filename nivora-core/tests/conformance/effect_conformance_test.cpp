// What every effect promises the application, checked for each kind through the
// same busy desktop: a seed fixes the frames, rendering changes nothing, every
// list keeps its cap for an hour, steady frames do not allocate, intensity is
// clamped, and an effect whose clock has run for sixty days still moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "allocation_counter.h"
#include "busy_desktop.h"
#include "effect_profiles.h"
#include "nivora/core/cursor.h"
#include "nivora/core/geom.h"
#include "nivora/core/stepping.h"

namespace nivora::conformance {
namespace {

// 60 days × 86,400 s × 30 steps per second = 155,520,000 steps.
constexpr std::uint64_t DAY_60_STEPS = 60ull * 86'400 * 30;

// A zero size returns early, so memcmp is never handed the possibly null data() of an empty
// vector.
bool same_bytes(const void* a, const void* b, std::size_t size) { return size == 0 || std::memcmp(a, b, size) == 0; }

template <class T>
bool same_list(const std::vector<T>& a, const std::vector<T>& b) {
  // Compares raw bytes, so floats must match bit for bit: the same NaN counts as equal, while 0
  // and −0 differ. Any padding bytes inside T are compared as well.
  return a.size() == b.size() && same_bytes(a.data(), b.data(), a.size() * sizeof(T));
}

// Everything the renderer receives, compared bit for bit.
bool same_output(const FrameOutput& a, const FrameOutput& b) {
  // params is a fixed array and is compared by its whole sizeof.
  return same_list(a.instances, b.instances) && same_list(a.grid, b.grid) && same_list(a.rects, b.rects) &&
         same_list(a.occluders, b.occluders) && same_bytes(a.params.data(), b.params.data(), sizeof a.params) &&
         a.grid_cols == b.grid_cols && a.grid_rows == b.grid_rows && a.pass == b.pass;
}

bool finite_output(const FrameOutput& out) {
  for (const Instance& i : out.instances) {
    if (!std::isfinite(i.pos.x) || !std::isfinite(i.pos.y) || !std::isfinite(i.size) || !std::isfinite(i.rot) ||
        !std::isfinite(i.seed) || !std::isfinite(i.aux))
      return false;
  }
  for (const float p : out.params)
    if (!std::isfinite(p)) return false;
  // A frame also fails when the grid's length is not cols × rows; the product is taken in
  // std::size_t.
  return out.grid.size() == std::size_t{out.grid_cols} * out.grid_rows;
}

// One effect driven through its own busy desktop, frame by frame.
struct Driven {
  // Every Driven desktop uses the default script seed, so all drivers of one profile see the same
  // desktop script and differ only in the effect's seed and intensity.
  Driven(const EffectProfile& profile, std::uint64_t seed, float intensity)
      : desk(profile.width, profile.height, profile.dock), seeds{seed} {
    effect = make_effect(profile.kind, seeds, intensity, SnowSettings{}, desk.scene());
  }
  // The desktop is applied first, and may call special(); then the effect advances one
  // STEP_SECONDS frame into out.
  void frame() {
    desk.apply(step++, *effect);
    advance_frame(*effect, desk.scene(), out, clock, STEP_SECONDS);
  }

  BusyDesktop desk;
  EffectSeedState seeds;
  std::unique_ptr<Effect> effect;
  FrameOutput out;
  StepClock clock;
  std::uint64_t step = 0;
};

class EffectConformance : public ::testing::TestWithParam<EffectProfile> {};

TEST_P(EffectConformance, ASeedFixesEveryFrameAndRenderingChangesNothing) {
  const EffectProfile& profile = GetParam();
  Driven a(profile, 1234, 0.65f), b(profile, 1234, 0.65f), other(profile, 4321, 0.65f);
  FrameOutput again;
  int differing = 0;
  for (int f = 0; f < 600; ++f) {
    // Extra renders of one copy before its frame must not disturb its simulation.
    again.clear();
    // If this extra render changed any state, a would drift from b in the checks that follow.
    a.effect->render(a.desk.scene(), again);
    a.frame();
    b.frame();
    other.frame();
    ASSERT_TRUE(same_output(a.out, b.out)) << "frame " << f;
    ASSERT_EQ(a.effect->particle_count(), b.effect->particle_count()) << "frame " << f;
    again.clear();
    a.effect->render(a.desk.scene(), again);
    // same_output also compares occluders, so the second render gets them filled from the same
    // scene before the comparison.
    fill_occluders(again, a.desk.scene());
    ASSERT_TRUE(same_output(a.out, again)) << "rendering twice differs at frame " << f;
    differing += same_output(a.out, other.out) ? 0 : 1;
  }
  // More than half of the 600 frames must differ from those of the other seed.
  EXPECT_GT(differing, 300) << "another seed must give another picture";
  EXPECT_FALSE(a.out.instances.empty());
}

TEST_P(EffectConformance, EveryListKeepsItsCapForAnHourOfBusyDesktop) {
  const EffectProfile& profile = GetParam();
  Driven run(profile, 2024, 1.0f);
  const auto watch = profile.long_run();
  // With a long_run_seconds of 3600, this is 3600 × STEPS_PER_SECOND frames.
  const auto steps = static_cast<std::uint64_t>(profile.long_run_seconds * STEPS_PER_SECOND);
  for (std::uint64_t s = 0; s < steps; ++s) {
    run.frame();
    ASSERT_TRUE(finite_output(run.out)) << "step " << s;
    ASSERT_LE(run.out.rects.size(), MAX_SHADER_RECTS) << "step " << s;
    watch->after_frame(*run.effect, run.desk.scene(), run.out, s);
    // An ASSERT inside after_frame only returns from that call, so the loop checks for a fatal
    // failure itself and stops.
    if (::testing::Test::HasFatalFailure()) return;
  }
  watch->at_end();
}

TEST_P(EffectConformance, SteadyFramesAllocateNothing) {
  const EffectProfile& profile = GetParam();
  Driven run(profile, 11, 1.0f);
  // The layer's frame output has grown to its working size long before.
  run.out.instances.reserve(8192);
  run.out.rects.reserve(MAX_SHADER_RECTS);
  run.out.occluders.reserve(MAX_SHADER_RECTS);
  // Nine thousand frames (five minutes) warm the effect up before the arrangement is held.
  for (int f = 0; f < 30 * 300; ++f) run.frame();
  run.desk.hold_arrangement();
  // Without the replacement operator new the count would always read zero, so the test stops here
  // instead of passing.
  ASSERT_TRUE(testing::allocation_counting_works());
  long allocations = 0;
  for (int f = 0; f < 600; ++f) {
    // The desktop scan is the application's work; only the effect's frame is counted.
    run.desk.apply(run.step++, *run.effect);
    // special() is called inside the counted window, so starting the special action must not
    // allocate either.
    if (f == 450) (void)run.effect->special();
    // The counter's scope covers only advance_frame and closes at the end of each iteration.
    testing::CountAllocations count;
    advance_frame(*run.effect, run.desk.scene(), run.out, run.clock, STEP_SECONDS);
    allocations += count.count();
  }
  EXPECT_EQ(allocations, 0);
  // Checks that the effect still has content, so the zero count does not come from an empty scene.
  profile.busy_after_steady_frames(*run.effect);
}

TEST_P(EffectConformance, IntensityIsClampedAndANanKeepsTheLastValue) {
  const EffectProfile& profile = GetParam();
  struct Case {
    const char* name;
    float given;
    float same_as;
  };
  const Case cases[] = {
      {"above one", 3.0f, 1.0f},
      {"below zero", -1.0f, 0.0f},
      {"infinite", std::numeric_limits<float>::infinity(), 1.0f},
      {"minus infinite", -std::numeric_limits<float>::infinity(), 0.0f},
  };
  // Each out-of-range value must give frames byte-identical to its clamped value for 150 frames.
  for (const Case& c : cases) {
    Driven given(profile, 5, c.given), expected(profile, 5, c.same_as);
    for (int f = 0; f < 150; ++f) {
      given.frame();
      expected.frame();
      ASSERT_TRUE(same_output(given.out, expected.out)) << c.name << ", frame " << f;
    }
  }
  Driven with_nan(profile, 5, 0.3f), without(profile, 5, 0.3f);
  // A NaN set after creation must leave 0.3 in force.
  with_nan.effect->set_intensity(std::numeric_limits<float>::quiet_NaN());
  for (int f = 0; f < 150; ++f) {
    with_nan.frame();
    without.frame();
    ASSERT_TRUE(same_output(with_nan.out, without.out)) << "a NaN intensity, frame " << f;
  }
}

TEST_P(EffectConformance, AfterSixtyDaysTheSceneStillMovesEveryStep) {
  const EffectProfile& profile = GetParam();
  Driven run(profile, 60, 1.0f);
  for (int f = 0; f < 30 * 20; ++f) run.frame();
  // The clock jumps to day 60 after twenty seconds of ordinary frames, and the scene time is moved
  // to match.
  profile.set_clock_steps(*run.effect, DAY_60_STEPS);
  run.desk.scene().time = static_cast<double>(DAY_60_STEPS) / STEPS_PER_SECOND;
  FrameOutput previous = run.out;
  int frozen = 0;
  for (int f = 0; f < 300; ++f) {
    run.frame();
    ASSERT_TRUE(finite_output(run.out)) << "frame " << f;
    // A frame identical to the one before counts as frozen; none may be.
    frozen += same_output(run.out, previous) ? 1 : 0;
    previous = run.out;
  }
  EXPECT_EQ(frozen, 0) << "a frame that repeats the last one means a clock stood still";
  // The scene time must still convert to the exact step count after 300 more steps.
  EXPECT_EQ(steps_in(run.desk.scene().time), DAY_60_STEPS + 300);
}

TEST_P(EffectConformance, HostileWindowsAndScalesNeitherCrashNorPoisonTheFrame) {
  const EffectProfile& profile = GetParam();
  constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float INF = std::numeric_limits<float>::infinity();
  // 0xFFFFFFFF read sign-extended, and the largest 32-bit extent, as other programs report them.
  constexpr float SIGN_EXTENDED = 18446744073709551615.0f;
  constexpr float INT32_MAX_F = 2147483647.0f;
  const std::vector<SceneWindow> hostile = {
      {100, 120, SIGN_EXTENDED, 80, 901},       {60, 150, INT32_MAX_F, INT32_MAX_F, 902},
      {-INT32_MAX_F, 90, SIGN_EXTENDED, 40, 903}, {200, 100, -150, -60, 904},
      {NaN, 80, 200, 100, 905},                  {150, NaN, INF, 90, 906},
      {120, 60, 0, 0, 907},
  };
  // Each scale gets a fresh scene, effect, output and clock.
  for (const float scale : {NaN, 0.0f, 1e9f, static_cast<float>(1e300), -2.0f, 1.0f}) {
    Scene scene;
    scene.width = profile.width;
    scene.height = profile.height;
    scene.scale = scale;
    update_scene(scene, hostile, true, {0.3f * scene.width, scene.height - 30.0f, 0.4f * scene.width, 30.0f});
    EffectSeedState seeds{3};
    auto effect = make_effect(profile.kind, seeds, 1.0f, SnowSettings{}, scene);
    FrameOutput out;
    StepClock clock;
    for (int f = 0; f < 90; ++f) {
      // The cursor x is NaN on every third frame, 1e7 on other multiples of 4, and otherwise 50 ×
      // (f mod 10). The cursor is only present on even frames.
      const float x = f % 3 == 0 ? NaN : (f % 4 == 0 ? 1e7f : 50.0f * static_cast<float>(f % 10));
      update_scene_cursor(scene, f % 2 == 0 ? std::optional<Vec2>(Vec2{x, scene.height - 5.0f}) : std::nullopt,
                          STEP_SECONDS);
      if (f == 30) (void)effect->special();
      // All windows and the dock are removed at frame 60, so the effect has to survive them
      // vanishing.
      if (f == 60) update_scene(scene, {}, false, {});  // every hostile window goes at once
      advance_frame(*effect, scene, out, clock, STEP_SECONDS);
      ASSERT_TRUE(finite_output(out)) << "scale " << scale << ", frame " << f;
    }
    profile.bounded_by_layer(*effect, scene);
  }
}

// Each instantiation is named by effect_id of its kind.
INSTANTIATE_TEST_SUITE_P(EveryKind, EffectConformance, ::testing::ValuesIn(effect_profiles()),
                         [](const ::testing::TestParamInfo<EffectProfile>& kind) {
                           return std::string(effect_id(kind.param.kind));
                         });

}  // namespace
}  // namespace nivora::conformance
