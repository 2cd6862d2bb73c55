/*
 * Tests the aurora effect through its public accessors: the frost world it embeds, which windows
 * glow, the cursor parameters it hands the shader, and the penguin visitor. Each test builds a
 * scene with the frost_test helpers and gets an aurora from make_aurora, which sets intensity and
 * snow before calling reset on the scene. The tests then drive it with run_steps or call render
 * directly. The penguin tests depend on a special() request being remembered until a step answers
 * it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "frost_test_support.h"
#include "nivora/core/effects/aurora_effect.h"
#include "nivora/core/stepping.h"

namespace nivora {
namespace {

using namespace frost_test;

// The seeds all come from one number through derive_aurora_seeds. The flattening test relies on
// two auroras made with the same seed and settings running alike when they are stepped in
// lockstep.
std::unique_ptr<AuroraEffect> make_aurora(const Scene& scene, std::uint64_t seed = 7, SnowSettings snow = {},
                                          float intensity = 1.0f) {
  auto aurora = std::make_unique<AuroraEffect>(derive_aurora_seeds(seed));
  aurora->set_intensity(intensity);
  aurora->set_snow_settings(snow);
  aurora->reset(scene);
  return aurora;
}

// Returns the snow cap owned by FLOOR_ID, or nullptr when there is none; callers assert that it is
// not null before using it.
const SnowCap* floor_cap(const AuroraEffect& aurora) {
  for (const SnowCap& cap : aurora.frost().caps().all())
    if (cap.owner == FLOOR_ID) return &cap;
  return nullptr;
}

TEST(AuroraEffect, EmbeddedFrostGetsReducedSnowAndIntensityAndKeepsTheIceClear) {
  Scene scene = desktop(320, 200);
  SnowSettings snow;
  snow.snow_amount = 1.7f;
  snow.frost_band = 1.6f;
  auto aurora = make_aurora(scene, 3, snow, 0.5f);
  // The embedded frost gets the snow amount scaled by 0.55 (1.7 becomes 0.935), while the frost
  // band passes through unchanged.
  EXPECT_FLOAT_EQ(aurora->frost().snow_settings().snow_amount, 1.7f * 0.55f);
  EXPECT_FLOAT_EQ(aurora->frost().snow_settings().frost_band, 1.6f);
  // Intensity 0.5 gives frost intensity 0.4, and 3.0 gives 0.8. Both fit a factor of 0.8 on the
  // aurora intensity after it is clamped to 1.
  EXPECT_FLOAT_EQ(aurora->frost().intensity(), 0.4f);
  aurora->set_intensity(3.0f);
  EXPECT_FLOAT_EQ(aurora->frost().intensity(), 0.8f);
  run_steps(*aurora, scene, 300);
  // Five seconds of steps at full snow must leave every ice cell at zero.
  for (float cell : aurora->frost().ice().ice().cells()) ASSERT_EQ(cell, 0.0f);
}

// Window tops are 12 at y 100, 10 at 150, 11 at 200, 14 at 250, 13 at 300 and 15 at 400. The four
// highest, in that order, are expected, and the dock at y 5 is left out.
TEST(AuroraEffect, HighestFourWindowsGlowOnceEachAndDockAndFloorNever) {
  Scene scene = desktop(1000, 700);
  // A side dock whose top is higher than every window must not glow.
  show_dock(scene, {0, 5, 60, 695});
  show_windows(scene, {
                          {400, 150, 100, 300, 10},  // in front, splits window 11's ledge in two
                          {300, 200, 400, 100, 11},  // two ledges at y 200
                          {700, 100, 200, 100, 12},
                          {100, 300, 150, 100, 13},
                          {100, 250, 150, 20, 14},
                          {800, 400, 150, 100, 15},
                      });
  // Window 10 spans x 400–500 from y 150 down, so it covers the middle of window 11's top edge at
  // y 200. That leaves two ledges for one window.
  ASSERT_EQ(std::count_if(scene.ledges.begin(), scene.ledges.end(), [](const EdgeSpan& e) { return e.id == 11; }), 2);
  auto aurora = make_aurora(scene);
  FrameOutput out;
  aurora->render(scene, out);
  // Six windows and seven ledges still give exactly four rectangles, so the split window 11 glows
  // once.
  ASSERT_EQ(out.rects.size(), 4u);
  const std::uint64_t expected[] = {12, 10, 11, 14};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& w = *std::find_if(scene.windows.begin(), scene.windows.end(),
                                  [&](const SceneWindow& sw) { return sw.id == expected[i]; });
    // Only x, y and width are compared; the rectangle's height is not checked.
    EXPECT_EQ(out.rects[i].x, w.x) << i;
    EXPECT_EQ(out.rects[i].y, w.y) << i;
    EXPECT_EQ(out.rects[i].w, w.w) << i;
  }
}

TEST(AuroraEffect, CursorParametersOnlyWhileTheCursorIsOnTheLayer) {
  Scene scene = desktop(640, 360, 2.0f);
  auto aurora = make_aurora(scene, 5, {}, 0.5f);
  FrameOutput out;
  scene.cursor = {100, 50};
  scene.cursor_velocity = {900, 1200};
  scene.cursor_present = false;
  aurora->render(scene, out);
  // Without the cursor, params[0] is 0.45 + 0.55 × intensity = 0.725 at intensity 0.5, and every
  // cursor slot stays zero.
  EXPECT_FLOAT_EQ(out.params[0], 0.45f + 0.55f * 0.5f);
  for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(out.params[i], 0.0f) << i;

  // The output is cleared before each render so each check sees only that render's values.
  out.clear();
  scene.cursor_present = true;
  scene.cursor_velocity = {600, 800};  // 1000 px/s against 1600 at scale 2
  aurora->render(scene, out);
  // With the cursor present, slots 2 and 3 carry its position as given, slot 4 its speed and slot
  // 5 a presence flag of 1.
  EXPECT_EQ(out.params[2], 100.0f);
  EXPECT_EQ(out.params[3], 50.0f);
  // |(600, 800)| is 1000 px/s, and the reference speed is 800 × scale 2 = 1600, giving 0.625.
  EXPECT_FLOAT_EQ(out.params[4], 1000.0f / 1600.0f);
  EXPECT_EQ(out.params[5], 1.0f);
  scene.cursor_velocity = {5000, 0};
  out.clear();
  aurora->render(scene, out);
  // 5000 px/s would give 3.125, so the check shows the value is capped at 1.
  EXPECT_EQ(out.params[4], 1.0f);
}

TEST(AuroraPenguin, TwoRequestsStartOnePenguinThatCrossesAndLeaves) {
  Scene scene = desktop(300, 200);
  auto aurora = make_aurora(scene);
  EXPECT_FALSE(aurora->penguin().active);
  // Two requests before any step must produce a single penguin.
  aurora->special();
  aurora->special();
  run_steps(*aurora, scene, 1);
  ASSERT_TRUE(aurora->penguin().active);
  EXPECT_FALSE(aurora->penguin().requested) << "both requests are answered by the one penguin";
  const float start = aurora->penguin().x;
  const float direction = aurora->penguin().direction;
  EXPECT_TRUE(start < 0.0f || start > 300.0f) << "the penguin enters from off-screen";
  // The timer must start at 120 or more.
  EXPECT_GE(aurora->penguin().timer, 120.0f);

  FrameOutput out;
  aurora->render(scene, out);
  const Instance& p = out.instances.back();
  EXPECT_EQ(p.shape, shape::PENGUIN);
  // The penguin instance is the last one rendered, and its seed slot carries the direction.
  EXPECT_EQ(p.seed, direction);
  EXPECT_EQ(p.layer, LAYER_FREE);
  EXPECT_EQ(p.size, 15.0f);
  // The penguin stands on the floor snow: with no snow under it, y = 200 − 0.55 × 15 = 191.75.
  EXPECT_FLOAT_EQ(p.pos.y, 200.0f - 0.6f * aurora->frost().floor_snow_height(p.pos.x) - 0.55f * 15.0f);

  int steps = 1;
  // Steps are capped at 300 (ten seconds) so a penguin that never leaves fails instead of looping
  // forever.
  while (aurora->penguin().active && steps < 30 * 10) {
    run_steps(*aurora, scene, 1);
    ++steps;
  }
  EXPECT_FALSE(aurora->penguin().active);
  EXPECT_GT(steps, 30 * 1) << "380 px at 110-190 px/s takes two to three and a half seconds";
  EXPECT_LT(steps, 30 * 4);
  run_steps(*aurora, scene, 30);
  EXPECT_FALSE(aurora->penguin().active) << "no second penguin without a new request";

  aurora->special();
  run_steps(*aurora, scene, 1);
  EXPECT_TRUE(aurora->penguin().active);
  // A request made while a penguin is active is kept, not dropped or merged.
  aurora->special();  // remembered while this one slides
  while (aurora->penguin().active) run_steps(*aurora, scene, 1);
  run_steps(*aurora, scene, 1);
  EXPECT_TRUE(aurora->penguin().active) << "the pending request starts the next penguin at once";
}

TEST(AuroraPenguin, FirstVisitComesOnItsOwnAfterNinetySeconds) {
  Scene scene = desktop(300, 200);
  auto aurora = make_aurora(scene);
  // With no request, the first visit must start between 89.9 and 90.1 seconds.
  run_steps(*aurora, scene, seconds(89.9f));
  EXPECT_FALSE(aurora->penguin().active);
  run_steps(*aurora, scene, seconds(0.2f));
  EXPECT_TRUE(aurora->penguin().active);
}

TEST(AuroraPenguin, FlattensFloorSnowWithoutRemovingIt) {
  SnowSettings snow;
  snow.snow_amount = 1.7f;
  snow.snow_speed = 2.0f;
  Scene scene_a = desktop(400, 200);
  Scene scene_b = desktop(400, 200);
  auto with_penguin = make_aurora(scene_a, 21, snow);
  auto without = make_aurora(scene_b, 21, snow);
  run_steps(*with_penguin, scene_a, seconds(60));
  run_steps(*without, scene_b, seconds(60));
  // Sixty seconds is before the automatic ninety-second visit, so no penguin is out yet when the
  // request is made.
  ASSERT_FALSE(with_penguin->penguin().active);
  with_penguin->special();
  run_steps(*with_penguin, scene_a, 1);
  // The twin without a penguin is stepped every time the other one is, so both have the same
  // elapsed time when the caps are compared.
  run_steps(*without, scene_b, 1);
  while (with_penguin->penguin().active) {
    run_steps(*with_penguin, scene_a, 1);
    run_steps(*without, scene_b, 1);
  }
  const SnowCap* flat = floor_cap(*with_penguin);
  const SnowCap* deep = floor_cap(*without);
  ASSERT_NE(flat, nullptr);
  ASSERT_NE(deep, nullptr);
  ASSERT_EQ(flat->heights.size(), deep->heights.size());
  float flat_total = 0.0f, deep_total = 0.0f;
  for (std::size_t k = 0; k < flat->heights.size(); ++k) {
    flat_total += flat->heights[k];
    deep_total += deep->heights[k];
    // Flattening may lower a column but must not empty one that the untouched run has covered.
    if (deep->heights[k] > 0.0f) {
      EXPECT_GT(flat->heights[k], 0.0f) << "column " << k;
    }
  }
  ASSERT_GT(deep_total, 0.0f) << "a minute of heavy snow must cover the floor";
  // The penguin must remove more than a quarter of the total snow depth on the floor.
  EXPECT_LT(flat_total, 0.75f * deep_total);
}

}  // namespace
}  // namespace nivora
