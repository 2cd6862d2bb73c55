// Beach life: objects washing up and away, the crab, the paper boat and the fish.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "nivora/core/effects/tide_beach.h"
#include "nivora/core/stepping.h"
#include "tide_test_support.h"

namespace nivora {
namespace {

using namespace tide_test;

FrameOutput rendered(const TideEffect& tide, const Scene& scene) {
  FrameOutput out;
  tide.render(scene, out);
  return out;
}

TEST(TideBeach, ResetOpensADecoratedBeachUnlessEverythingIsDry) {
  struct Case {
    float intensity;
    std::size_t objects;
  };
  for (const Case c : {Case{0.0f, 6}, Case{0.65f, 9}, Case{1.0f, 12}}) {
    Scene scene = desktop(640, 360);
    auto tide = make_tide(scene, 17, c.intensity);
    const TideState& st = tide->state();
    ASSERT_EQ(st.objects.size(), c.objects) << c.intensity;
    for (const BeachObject& o : st.objects) {
      EXPECT_EQ(o.alpha, 1.0f);
      EXPECT_FALSE(o.washed);
      EXPECT_TRUE(o.shape == shape::SHELL || o.shape == shape::STARFISH || o.shape == shape::PEBBLE);
    }
  }
  // A window covering the whole beach: no objects, no crab, no fish, ever.
  Scene scene = desktop(640, 360);
  show_windows(scene, {{-10, 50, 700, 320, 1}});
  auto tide = make_tide(scene, 17);
  run_steps(*tide, scene, seconds(60));
  const TideState& st = tide->state();
  EXPECT_TRUE(st.objects.empty());
  EXPECT_FALSE(st.crab.has_value());
  EXPECT_FALSE(st.fish.has_value());
  EXPECT_TRUE(std::all_of(st.dry.begin(), st.dry.end(), [](std::uint8_t d) { return d != 0; }));
}

TEST(TideBeach, ObjectsOnAColumnThatTurnsDryFadeOutAndGo) {
  Scene scene = desktop(640, 360);
  auto tide = make_tide(scene, 23);
  ASSERT_FALSE(tide->state().objects.empty());
  const float x = tide->state().objects.front().x;
  show_windows(scene, {{x - 30, 100, 60, 250, 1}});
  run_step(*tide, scene);
  auto on_window = [&] {
    return std::count_if(tide->state().objects.begin(), tide->state().objects.end(),
                         [&](const BeachObject& o) { return o.x >= x - 30 && o.x <= x + 30; });
  };
  ASSERT_GT(on_window(), 0);
  for (const BeachObject& o : tide->state().objects) {
    if (o.x >= x - 30 && o.x <= x + 30) {
      EXPECT_TRUE(o.washed);
    }
  }
  run_steps(*tide, scene, seconds(1.3f));
  EXPECT_EQ(on_window(), 0);
}

TEST(TideBeach, TheSeaTakesObjectsOnlyNearHighWater) {
  Scene scene = desktop(640, 360);
  auto tide = make_tide(scene, 29, 1.0f);
  struct Case {
    double cycle;  // where in the tide cycle; the tide sine peaks at 0.25
    bool takes;
  };
  for (const Case c : {Case{0.25, true}, Case{0.75, false}, Case{0.1, false}}) {
    SCOPED_TRACE(c.cycle);
    TideState state = tide->state();
    state.tide_phase = 0.0f;
    advance_clock_to_cycle(state, c.cycle);
    int washed = 0;
    // Many steps at one point of the tide: the clock stands still for the objects' pass.
    for (int i = 0; i < seconds(1000); ++i) {
      step_beach_objects(state, STEP_SECONDS, scene);
      washed += static_cast<int>(std::count_if(state.objects.begin(), state.objects.end(),
                                               [](const BeachObject& o) { return o.washed && o.alpha >= 0.99f; }));
    }
    EXPECT_EQ(washed > 0, c.takes);
    EXPECT_LE(state.unwashed_objects(), state.object_limit());
  }
}

TEST(TideBeach, AFastCursorFlicksObjectsAboutTwelvePixelsUp) {
  Scene scene = desktop(640, 360, 1.0f);
  auto tide = make_tide(scene, 37);
  const BeachObject target = tide->state().objects.front();
  const float rest_y = 360 - tide->state().sand_at(target.x) - target.size;
  auto lift_of_target = [&] {
    for (const BeachObject& o : tide->state().objects) {
      if (o.x == target.x && o.seed == target.seed) return o.lift;
    }
    return -1.0f;
  };

  place_cursor(scene, {target.x, rest_y}, {30, 0});  // slow: nothing moves
  run_step(*tide, scene);
  EXPECT_EQ(lift_of_target(), 0.0f);

  place_cursor(scene, {target.x, rest_y}, {400, 0});
  run_step(*tide, scene);
  scene.cursor_present = false;
  float highest = 0.0f;
  for (int i = 0; i < seconds(1); ++i) {
    highest = std::max(highest, lift_of_target());
    run_step(*tide, scene);
  }
  EXPECT_GT(highest, 9.0f);
  EXPECT_LT(highest, 13.0f);
  EXPECT_EQ(lift_of_target(), 0.0f) << "lands again";
}

TEST(TideBeach, CrabFleesANearCursorAndDigsInWhenItComesClose) {
  Scene scene = desktop(640, 360);
  auto tide = make_tide(scene, 41);
  run_step(*tide, scene);
  ASSERT_TRUE(tide->state().crab.has_value());
  run_steps(*tide, scene, seconds(3));
  // Carry the crab to the middle of the beach for room to run.
  TideState state = tide->state();
  state.crab->x = 320;
  state.crab->pause = 0;
  const float ground = 360 - state.sand_at(320);

  // 100 px to its right: it runs left at 130 px/s while the cursor stays within 150 px.
  TideState fleeing = state;
  place_cursor(scene, {420, ground}, {});
  for (int i = 0; i < 9; ++i) step_crab(fleeing, STEP_SECONDS, scene);
  EXPECT_EQ(fleeing.crab->dir, -1.0f);
  EXPECT_NEAR(fleeing.crab->x, 320 - 130 * 0.3f, 0.5f);

  // 30 px away: it digs in and is no longer drawn, then comes out elsewhere.
  TideState hiding = state;
  place_cursor(scene, {350, ground}, {});
  step_crab(hiding, STEP_SECONDS, scene);
  EXPECT_GE(hiding.crab->hide, 5.0f);
  EXPECT_LE(hiding.crab->hide, 9.0f);
  scene.cursor_present = false;
  for (int i = 0; i < 10; ++i) step_crab(hiding, STEP_SECONDS, scene);
  EXPECT_GE(hiding.crab->dig, 0.99f);
  FrameOutput out;
  render_beach_life(hiding, out);
  EXPECT_EQ(count_shape(out, shape::CRAB), 0);
  const float hid_at = hiding.crab->x;
  for (int i = 0; i < seconds(10) && hiding.crab->hide > 0.0f; ++i) step_crab(hiding, STEP_SECONDS, scene);
  EXPECT_LE(hiding.crab->hide, 0.0f);
  EXPECT_NE(hiding.crab->x, hid_at);
  for (int i = 0; i < seconds(1); ++i) step_crab(hiding, STEP_SECONDS, scene);
  EXPECT_EQ(hiding.crab->dig, 0.0f) << "emerged";

  // Far from the cursor it walks at its own pace and never leaves the wet sand.
  TideState walking = state;
  for (int i = 0; i < seconds(120); ++i) {
    step_crab(walking, STEP_SECONDS, scene);
    ASSERT_GE(walking.crab->x, 10.0f);
    ASSERT_LE(walking.crab->x, 630.0f);
    ASSERT_LE(walking.crab->speed, 35.0f);
    ASSERT_GE(walking.crab->walk_phase, 0.0f);
    ASSERT_LT(walking.crab->walk_phase, 6.3f);
  }
}

TEST(TideBeach, SpecialSendsOneBoatAcrossAndTheNextOnlyAfterItLeft) {
  Scene scene = desktop(640, 360);
  auto tide = make_tide(scene, 43);
  run_step(*tide, scene);
  ASSERT_FALSE(tide->state().boat.has_value()) << "the first boat comes after 40 s";
  EXPECT_TRUE(tide->special());
  run_step(*tide, scene);
  ASSERT_TRUE(tide->state().boat.has_value());
  const float start_x = tide->state().boat->x;
  const float dir = tide->state().boat->vel > 0 ? 1.0f : -1.0f;
  EXPECT_TRUE(tide->special());  // waits for this boat

  int steps = 0;
  float last_x = start_x;
  while (tide->state().boat && steps++ < seconds(60)) {
    const TideBoat& boat = *tide->state().boat;
    last_x = boat.x;
    const FrameOutput out = rendered(*tide, scene);
    ASSERT_EQ(count_shape(out, shape::BOAT), 1);
    const Instance& inst = *find_shape(out, shape::BOAT);
    EXPECT_EQ(inst.seed, dir);
    // Riding the waves (or resting on the sand the tide left): the hull sits near
    // the surface once it has settled.
    if (steps > 30 && boat.x > 20 && boat.x < 620) {
      const float surface = 360 - std::max(tide->state().water_at_x(boat.x), tide->state().sand_at(boat.x));
      ASSERT_NEAR(boat.y, surface, 6.0f);
    }
    run_step(*tide, scene);
  }
  EXPECT_GT((last_x - start_x) * dir, 640.0f + 60.0f) << "sailed across";
  // The waiting request launches the next boat on the step after this one left.
  run_step(*tide, scene);
  ASSERT_TRUE(tide->state().boat.has_value());
  EXPECT_FALSE(tide->state().boat_requested);
}

// Boat after boat through two tide cycles, at low water too: the hull's waterline
// never goes below the top of the sand it passes over.
TEST(TideBeach, ABoatsWaterlineNeverSinksBelowTheSand) {
  struct Case {
    float width, height, scale;
    std::uint64_t seed;
  };
  for (const Case c : {Case{1440, 900, 1.0f, 3}, Case{1366, 768, 1.0f, 8}, Case{2880, 1800, 2.0f, 21}}) {
    SCOPED_TRACE(c.width);
    Scene scene = desktop(c.width, c.height, c.scale);
    auto tide = make_tide(scene, c.seed);
    int on_screen = 0;
    float worst = -1e9f;  // deepest waterline below the sand top, pixels
    for (int i = 0; i < seconds(480); ++i) {
      if (!tide->state().boat) (void)tide->special();
      run_step(*tide, scene);
      if (!tide->state().boat) continue;
      const TideBoat& boat = *tide->state().boat;
      if (boat.x < 0.0f || boat.x > c.width) continue;
      ++on_screen;
      worst = std::max(worst, boat.y - (c.height - tide->state().sand_at(boat.x)));
    }
    ASSERT_GT(on_screen, seconds(300));
    EXPECT_LE(worst, 0.0f);
  }
}

TEST(TideBeach, FishJumpsOutNoseFirstAndDivesBackWithASplash) {
  Scene scene = desktop(640, 360);
  auto tide = make_tide(scene, 47);
  run_steps(*tide, scene, seconds(19.5f));
  EXPECT_FALSE(tide->state().fish.has_value());
  int steps = 0;
  while (!tide->state().fish && steps++ < seconds(1)) run_step(*tide, scene);
  ASSERT_TRUE(tide->state().fish.has_value());
  const float dir = tide->state().fish->vel.x > 0 ? 1.0f : -1.0f;
  bool rose = false;
  bool fell = false;
  while (tide->state().fish && steps++ < seconds(5)) {
    const FrameOutput out = rendered(*tide, scene);
    const Instance* fish = find_shape(out, shape::FISH);
    ASSERT_NE(fish, nullptr);
    EXPECT_EQ(fish->aux, dir);
    // The nose points along the flight: up while rising, down while falling, whichever way it faces.
    const float vy = tide->state().fish->vel.y;
    const float nose_up = -std::sin(fish->rot) * dir;
    if (vy < -50) rose = rose || nose_up > 0.2f;
    if (vy > 50) fell = fell || nose_up < -0.2f;
    run_step(*tide, scene);
  }
  EXPECT_TRUE(rose);
  EXPECT_TRUE(fell);
  EXPECT_FALSE(tide->state().fish.has_value()) << "back in the water";
  EXPECT_GE(tide->state().droplets.size(), 8u) << "splashed";
}

}  // namespace
}  // namespace nivora
