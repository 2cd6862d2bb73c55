/*
 * Checks the fixed-step frame loop: StepClock turns frame times into whole steps of 1/30 s with a
 * cap and a carried remainder, and advance_frame uses it to step an effect, give pending window
 * changes to the first step only, run motion down, reset the output and fill occluders before one
 * render per frame. RecordingEffect logs what each step sees and dirties every output field, so a
 * step or reset in the wrong order fails an expectation. The other tests cover occluder slots,
 * cursor velocity smoothing, effect ids and seed derivation.
 */
#include <gtest/gtest.h>

#include "nivora/core/cursor.h"
#include "nivora/core/effect.h"
#include "nivora/core/rng.h"
#include "nivora/core/stepping.h"

namespace nivora {
namespace {

// Records what the stepping shows it, so the order of bookkeeping is visible.
class RecordingEffect final : public Effect {
public:
  // Snapshot of the scene at one step call; changes is how many window changes were pending then.
  struct Seen { double time; std::size_t changes; bool changed; float motion; };
  std::vector<Seen> steps;
  // Mutable because render is const yet must count its calls; a frame with no step still renders
  // once.
  mutable int renders = 0;

  EffectKind kind() const override { return EffectKind::mist; }
  void reset(const Scene&) override {}
  void step(float dt, const Scene& s) override {
    // advance_frame must pass one fixed step per call, never the frame time.
    EXPECT_FLOAT_EQ(dt, 1.0f / 30.0f);
    steps.push_back({s.time, s.changes.size(), s.changed, s.motion});
  }
  void render(const Scene&, FrameOutput& out) const override {
    ++renders;
    // The output must arrive empty: the writes below dirty instances, grid, params and pass, so a
    // render without a reset first fails here on the next frame.
    EXPECT_TRUE(out.instances.empty());
    EXPECT_EQ(out.pass, PASS_NONE);
    out.instances.push_back({});
    out.grid.assign(4, 9);
    out.grid_cols = out.grid_rows = 2;
    out.params[3] = 1;
    out.pass = PASS_MIST;
  }
  void set_intensity(float) override {}
  void set_snow_settings(const SnowSettings&) override {}
  bool special() override { return true; }
  std::uint64_t particle_count() const override { return 0; }
};

TEST(StepClock, AccumulatesCapsAndCarriesTheRemainder) {
  StepClock clock;
  // 0.02 s is below one step, so nothing runs; the next 0.02 makes 0.04, one step runs and 0.04 -
  // 0.0333 = 0.0067 is carried.
  EXPECT_EQ(clock.take_steps(0.02f), 0);
  EXPECT_EQ(clock.take_steps(0.02f), 1);
  EXPECT_NEAR(clock.accumulated, 0.04f - 1.0f / 30.0f, 1e-6f);
  EXPECT_EQ(clock.take_steps(-5.0f), 0) << "negative frame times add nothing";
  // 1.0 s plus the carry is clamped to four steps' worth and the excess is dropped, so accumulated
  // ends at zero.
  EXPECT_EQ(clock.take_steps(1.0f), 4) << "a stall runs at most four steps";
  EXPECT_NEAR(clock.accumulated, 0.0f, 1e-6f);
  EXPECT_EQ(MAX_ACCUMULATED_SECONDS, 0.13333334f);
  clock.accumulated = 0.01f;
  // 0.01 carried plus 0.1 is 0.11: three steps use 0.1 and 0.01 stays.
  EXPECT_EQ(clock.take_steps(0.1f), 3);
  EXPECT_NEAR(clock.accumulated, 0.01f, 1e-6f) << "the part below one step is carried";
}

TEST(AdvanceFrame, OnlyTheFirstStepSeesChangesAndOutputIsReset) {
  RecordingEffect effect;
  Scene scene;
  scene.width = 100;
  scene.height = 100;
  scene.corner_radius = 8;
  scene.windows = {{10, 10, 20, 20, 5}};
  scene.changes.push_back({5, {0, 0, 20, 20}, WINDOW_MOVED, {10, 10, 20, 20}});
  scene.changed = true;
  scene.motion = 0.6f;
  FrameOutput out;
  StepClock clock;

  EXPECT_EQ(advance_frame(effect, scene, out, clock, 0.01f), 0);
  EXPECT_EQ(scene.changes.size(), 1u) << "changes wait for a frame that steps";
  // The carried 0.01 plus 0.1 gives three steps; only the first sees the change and the changed
  // flag.
  EXPECT_EQ(advance_frame(effect, scene, out, clock, 0.1f), 3);
  ASSERT_EQ(effect.steps.size(), 3u);
  EXPECT_EQ(effect.steps[0].changes, 1u);
  EXPECT_TRUE(effect.steps[0].changed);
  EXPECT_EQ(effect.steps[1].changes, 0u);
  EXPECT_FALSE(effect.steps[1].changed);
  // Time moves after each step, so the third step sees two steps elapsed.
  EXPECT_DOUBLE_EQ(effect.steps[2].time, 2.0 / 30.0);
  // 0.6 ends at 0.5 after 0.11 s of frame time but three steps, so motion follows stepped time.
  EXPECT_NEAR(scene.motion, 0.5f, 1e-6f);
  EXPECT_EQ(effect.renders, 2);
  EXPECT_EQ(out.instances.size(), 1u);
  // Slot 0 for the absent dock plus one for the window.
  EXPECT_EQ(out.occluders.size(), 2u);
  EXPECT_EQ(out.occluder_radius, 8.0f);

  for (int i = 0; i < 30; ++i) advance_frame(effect, scene, out, clock, 1.0f / 30.0f);
  EXPECT_EQ(scene.motion, 0.0f) << "motion runs down to zero, not below";
}

// Forty windows but 32 slots: slot 0 is the dock, slot k holds window k-1, and windows past index
// 30 get none.
TEST(FillOccluders, DockFirstThenThirtyOneWindows) {
  Scene scene;
  for (int i = 0; i < 40; ++i)
    scene.windows.push_back({float(i), float(2 * i), 50, 60, std::uint64_t(i + 1)});
  FrameOutput out;
  fill_occluders(out, scene);
  ASSERT_EQ(out.occluders.size(), 32u);
  EXPECT_EQ(out.occluders[0].w, 0.0f) << "no dock: an all-zero rectangle that hides nothing";
  EXPECT_EQ(out.occluders[1].x, 0.0f);
  EXPECT_EQ(out.occluders[31].x, 30.0f);
  EXPECT_EQ(layer_of_window_index(35), 36.0f);

  scene.dock_present = true;
  scene.dock = {0, 1040, 1920, 40};
  out.clear();
  fill_occluders(out, scene);
  EXPECT_EQ(out.occluders[0].y, 1040.0f);
}

TEST(SceneCursor, VelocityIsSmoothedAndResetWhenTheCursorLeaves) {
  Scene scene;
  update_scene_cursor(scene, Vec2{100, 100}, 0.1f);
  EXPECT_TRUE(scene.cursor_present);
  EXPECT_EQ(scene.cursor_velocity.x, 0.0f) << "no previous position: no velocity";
  update_scene_cursor(scene, Vec2{110, 100}, 0.1f);
  // Raw velocity is 10 px / 0.1 s = 100; smoothing moves 0.6 of the way from 0, giving 60.
  EXPECT_FLOAT_EQ(scene.cursor_velocity.x, 60.0f);
  update_scene_cursor(scene, Vec2{120, 100}, 0.1f);
  // Raw 100 again: 60 + 0.6 × (100 - 60) = 84.
  EXPECT_FLOAT_EQ(scene.cursor_velocity.x, 60.0f + 24.0f);
  update_scene_cursor(scene, Vec2{130, 100}, 0.0f);
  EXPECT_EQ(scene.cursor_velocity.x, 0.0f) << "a zero frame time cannot give a velocity";
  // Leaving clears presence, velocity and the remembered position.
  update_scene_cursor(scene, std::nullopt, 0.1f);
  EXPECT_FALSE(scene.cursor_present);
  EXPECT_EQ(scene.cursor_velocity.x, 0.0f);
  update_scene_cursor(scene, Vec2{500, 500}, 0.1f);
  EXPECT_EQ(scene.cursor_velocity.x, 0.0f) << "re-entering does not jump from the old position";
}

TEST(EffectIds, ExactMatchOnly) {
  for (EffectKind k : ALL_EFFECT_KINDS) EXPECT_EQ(parse_effect_id(effect_id(k)), k);
  for (const char* bad : {"Frost", "winter", "", "frost ", "auroras"}) EXPECT_FALSE(parse_effect_id(bad)) << bad;
}

TEST(MakeEffect, SeedStateAdvancesByMmixAndKindsDeriveTheirGenerators) {
  // A negative time gives state 1; advance applies one multiply-and-add to the state and returns
  // the result.
  EffectSeedState seeds = EffectSeedState::from_time_ns(-5);
  EXPECT_EQ(seeds.state, 1u);
  const std::uint64_t s = seeds.advance();
  EXPECT_EQ(s, 1ull * 6364136223846793005ull + 1442695040888963407ull);

  const std::uint64_t v = 0x0123456789ABCDEFull;
  EXPECT_EQ(derive_frost_seeds(v).rng, v ^ 0x9E3779B97F4A7C15ull);
  EXPECT_EQ(derive_frost_seeds(v).noise_seed, 0x89ABCDEFu ^ 0x51EDu);
  EXPECT_EQ(derive_aurora_seeds(v).noise_seed, 0x89ABCDEFu ^ 0x544Du);
  EXPECT_EQ(derive_aurora_seeds(v).aurora_rng, v ^ 0x9E3779B97F4A761Full);
  EXPECT_EQ(derive_mist_seeds(v).noise_seed, 0x89ABCDEFu);
  const TideSeeds tide = derive_tide_seeds(v);
  const std::uint64_t t = (v ^ 0x9E3779B97F4A7C15ull) + 0x9E3779B97F4A7C15ull;
  EXPECT_EQ(tide.rng, t);
  // Subtracting SPLITMIX_GAMMA undoes one advance: the phase is the draw that moved tide.rng to t.
  std::uint64_t before = t - SPLITMIX_GAMMA;
  EXPECT_EQ(tide.phase, next_f32(before));

  Scene scene;
  EffectSeedState a{42};
  auto effect = make_effect(EffectKind::tide, a, 0.65f, SnowSettings{}, scene);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->kind(), EffectKind::tide);
  // make_effect takes exactly one advance from the shared seed state.
  EXPECT_EQ(a.state, 42ull * 6364136223846793005ull + 1442695040888963407ull);
}

}  // namespace
}  // namespace nivora
