// The sea: columns and grid, the tide, waves from windows and the cursor,
// dry columns, droplets and the surge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "nivora/core/effects/tide_water.h"
#include "nivora/core/stepping.h"
#include "tide_test_support.h"

namespace nivora {
namespace {

using namespace tide_test;

FrameOutput render_frame(const TideEffect& tide, const Scene& scene) {
  FrameOutput out;
  tide.render(scene, out);
  return out;
}

TEST(TideWater, GridHasTwoRowsOfOneColumnPerSixLogicalPixels) {
  struct Case {
    float width, height, scale;
    std::uint32_t columns;
  };
  for (const Case c : {Case{1920, 1080, 1, 322}, Case{3840, 2160, 2, 322}, Case{641, 360, 1, 109}}) {
    SCOPED_TRACE(c.width);
    Scene scene = desktop(c.width, c.height, c.scale);
    auto tide = make_tide(scene, 7, 0.5f);
    run_steps(*tide, scene, 3);
    const FrameOutput out = render_frame(*tide, scene);
    EXPECT_EQ(out.pass, PASS_TIDE);
    EXPECT_EQ(out.grid_cols, c.columns);
    EXPECT_EQ(out.grid_rows, 2u);
    ASSERT_EQ(out.grid.size(), 2u * c.columns);
    EXPECT_FLOAT_EQ(out.params[0], 0.8f);
    EXPECT_FLOAT_EQ(out.params[1], 120.0f * c.scale);  // the band the grid bytes are fractions of
    EXPECT_FLOAT_EQ(out.params[2], 6.0f * c.scale);    // column spacing
    for (std::size_t k = 3; k < out.params.size(); ++k) EXPECT_EQ(out.params[k], 0.0f);
    // Sand is 16 to 30 logical pixels everywhere; water is at least 2.
    for (std::uint32_t i = 0; i < c.columns; ++i) {
      const float sand = out.grid[c.columns + i] / 255.0f * 120.0f;
      ASSERT_GE(sand, 15.5f) << i;
      ASSERT_LE(sand, 30.5f) << i;
      ASSERT_GE(out.grid[i] / 255.0f * 120.0f, 1.5f) << i;
    }
  }
}

TEST(TideWater, LevelRisesAndFallsOnceEveryFourMinutes) {
  Scene scene = desktop(320, 240, 2.0f);
  auto tide = make_tide(scene, 3);
  std::vector<float> levels;
  for (int i = 0; i < seconds(480); ++i) {
    run_step(*tide, scene);
    levels.push_back(tide->state().level);
  }
  const auto [lo, hi] = std::minmax_element(levels.begin(), levels.end());
  EXPECT_NEAR(*lo, 8.0f * 2, 0.01f);
  EXPECT_NEAR(*hi, 44.0f * 2, 0.01f);
  // Exactly periodic: the second cycle repeats the first.
  for (std::size_t i = 0; i < 7200; i += 97) ASSERT_EQ(levels[i], levels[i + 7200]) << i;
  // One maximum per cycle.
  int rises = 0;
  for (std::size_t i = 1; i + 1 < 7200; ++i) rises += levels[i] > levels[i - 1] && levels[i] >= levels[i + 1];
  EXPECT_EQ(rises, 1);

  // The starting level depends on the effect's phase.
  Scene other = desktop(320, 240, 2.0f);
  auto shifted = make_tide(other, 4);
  run_step(*shifted, other);
  EXPECT_NE(shifted->state().level, levels[0]);
}

TEST(TideWater, SwellStaysSmoothAndTheTideExactAcrossDaysOfRunning) {
  Scene scene = desktop(320, 240);
  auto tide = make_tide(scene, 5);
  TideState state = tide->state();
  state.follow_clock();
  const float level_at_start = state.level;
  // Walk the clock to just before its swell noise wraps (about seven hours) and beyond a month.
  const std::uint64_t wrap_step = static_cast<std::uint64_t>(SWELL_NOISE_PERIOD / 0.08 * 30.0);
  for (const std::uint64_t target : {wrap_step - 300, std::uint64_t{30} * 24 * 3600 * 30}) {
    while (state.clock.steps() < target) state.clock.advance();
    state.follow_clock();
    float previous = state.water_at(10);
    float largest_change = 0.0f;
    for (int i = 0; i < 600; ++i) {
      state.clock.advance();
      state.follow_clock();
      const float now = state.water_at(10);
      largest_change = std::max(largest_change, std::fabs(now - previous));
      previous = now;
    }
    // The calm swell moves well under a pixel per step; a seam would jump by several.
    EXPECT_LT(largest_change, 0.6f) << target;
  }
  // A month of 31 days is a whole number of tides: the level is where it started.
  while (state.clock.steps() < std::uint64_t{31} * 24 * 3600 * 30) state.clock.advance();
  state.follow_clock();
  EXPECT_EQ(state.level, level_at_start);
}

TEST(TideWater, WindowDraggedIntoTheWaterMakesWavesAndFoamOneHeldStillDoesNot) {
  Scene scene = desktop(640, 360);
  const SceneWindow still{60, 100, 200, 250, 1};  // bottom 10 px above the layer bottom: in the water
  show_windows(scene, {still});
  auto tide = make_tide(scene, 9);
  run_steps(*tide, scene, seconds(3));
  EXPECT_EQ(max_wave(tide->state()), 0.0f);

  // Dragged right at 30 px per step (900 px/s): dents at all four edges and four droplets at each.
  show_windows(scene, {{90, 100, 200, 250, 1}});
  TideState pushed = tide->state();
  const std::size_t before = pushed.droplets.size();
  push_from_moved_windows(pushed, STEP_SECONDS, scene);
  EXPECT_EQ(pushed.droplets.size() - before, 16u);
  for (const float edge : {60.0f, 260.0f, 90.0f, 290.0f}) {
    EXPECT_LT(pushed.wave_vel[pushed.column_of(edge)], 0.0f) << edge;
  }
  EXPECT_EQ(pushed.wave_vel[pushed.column_of(200)], 0.0f) << "far from every edge";
  run_step(*tide, scene);
  EXPECT_GT(max_wave(tide->state()), 1.0f);

  // A window that merely closes makes no waves.
  Scene calm = desktop(640, 360);
  show_windows(calm, {still});
  auto other = make_tide(calm, 9);
  run_steps(*other, calm, seconds(3));
  show_windows(calm, {});
  run_step(*other, calm);
  EXPECT_EQ(max_wave(other->state()), 0.0f);

  // A window dragged high above the water leaves it calm too.
  Scene high = desktop(640, 360);
  show_windows(high, {{60, 20, 200, 150, 1}});
  auto third = make_tide(high, 9);
  show_windows(high, {{200, 20, 200, 150, 1}});
  run_step(*third, high);
  EXPECT_EQ(max_wave(third->state()), 0.0f);
  EXPECT_TRUE(third->state().droplets.empty());
}

TEST(TideWater, ColumnsUnderObstaclesInTheBeachAreDry) {
  struct Case {
    const char* what;
    std::vector<SceneWindow> windows;
    bool dock;
    Rect dock_rect;
    float dry_from, dry_to;  // x range expected dry (empty when from > to)
  };
  const std::vector<Case> cases = {
      {"window reaching into the beach", {{200, 100, 160, 240, 1}}, false, {}, 200, 360},
      {"window 71 px above the bottom", {{200, 100, 160, 189, 1}}, false, {}, 1, 0},
      {"short taskbar on the bottom", {}, true, {100, 320, 300, 40}, 100, 400},
      {"full-width taskbar", {}, true, {0, 320, 640, 40}, 1, 0},
      {"taskbar clear of the bottom", {}, true, {100, 300, 300, 40}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene = desktop(640, 360);
    if (c.dock) show_dock(scene, c.dock_rect);
    show_windows(scene, c.windows);
    auto tide = make_tide(scene, 13);
    // Stir the water hard next to the obstacle so waves would reach into it.
    place_cursor(scene, {c.dry_from - 20, 355}, {800, 0});
    run_steps(*tide, scene, seconds(2));
    FrameOutput out;
    tide->render(scene, out);
    const TideState& st = tide->state();
    const std::size_t n = st.columns();
    for (std::size_t i = 0; i < n; ++i) {
      const float x = st.column_x(i);
      const bool dry = x >= c.dry_from && x <= c.dry_to;
      ASSERT_EQ(st.is_dry(i), dry) << x;
      if (dry) {
        ASSERT_EQ(out.grid[i], 0) << x;
        ASSERT_EQ(out.grid[n + i], 0) << x;
        ASSERT_EQ(st.wave[i], 0.0f) << x;
      } else {
        ASSERT_GT(out.grid[n + i], 0) << x;
      }
    }
  }
}

TEST(TideWater, DryColumnsFollowTheWindowsAndWaterReturnsWhenTheyLeave) {
  Scene scene = desktop(640, 360);
  auto tide = make_tide(scene, 13);
  run_step(*tide, scene);
  show_windows(scene, {{300, 100, 100, 250, 1}});
  run_step(*tide, scene);
  EXPECT_TRUE(tide->state().is_dry(tide->state().column_of(350)));
  show_windows(scene, {{300, 100, 100, 150, 1}});
  run_step(*tide, scene);
  EXPECT_FALSE(tide->state().is_dry(tide->state().column_of(350)));
  EXPECT_GT(tide->state().water_at(tide->state().column_of(350)), 0.0f);
}

TEST(TideWater, CursorSplashesWhenItEntersOrRacesAndRestingStopsStirring) {
  Scene scene = desktop(640, 360);
  auto tide = make_tide(scene, 21);
  run_steps(*tide, scene, 5);
  auto droplets = [&] { return tide->state().droplets.size(); };

  place_cursor(scene, {320, 100}, {0, 200});  // above the water
  run_step(*tide, scene);
  EXPECT_FALSE(tide->state().cursor_in_water);
  const std::size_t dry_count = droplets();

  place_cursor(scene, {320, 357}, {0, 30});  // enters, slowly
  run_step(*tide, scene);
  EXPECT_TRUE(tide->state().cursor_in_water);
  EXPECT_EQ(droplets(), dry_count + 5);
  EXPECT_LT(tide->state().wave[tide->state().column_of(320)], 0.0f);

  // Resting slowly: no more pushes, no more foam; the dent relaxes.
  for (int i = 0; i < seconds(4); ++i) run_step(*tide, scene);
  EXPECT_LT(max_wave(tide->state()), 0.5f);
  EXPECT_TRUE(tide->state().droplets.empty());

  // Racing through the water splashes on every step.
  place_cursor(scene, {320, 357}, {1200, 0});
  for (int i = 0; i < 3; ++i) {
    const std::size_t before = droplets();
    run_step(*tide, scene);
    EXPECT_GT(droplets(), before);
  }
  // A fast cursor that keeps stirring keeps the water moving.
  EXPECT_GT(max_wave(tide->state()), 1.0f);
}

TEST(TideWater, SplashesStopAtTheDropletCap) {
  Scene scene = desktop(640, 360);
  auto tide = make_tide(scene, 1);
  TideState state = tide->state();
  for (int i = 0; i < 100; ++i) state.splash(300, 340, 1, 7, 1);
  EXPECT_EQ(state.droplets.size(), MAX_TIDE_DROPLETS);
  // Droplets fly, fall back and vanish.
  for (int i = 0; i < seconds(2); ++i) move_droplets(state, STEP_SECONDS);
  EXPECT_TRUE(state.droplets.empty());
}

TEST(TideWater, BreakersThrowFoamAgainstObstaclesAtHighWater) {
  Scene scene = desktop(640, 360);
  show_windows(scene, {{300, 100, 100, 250, 1}});
  auto tide = make_tide(scene, 31, 1.0f);
  TideState state = tide->state();
  const std::size_t left_of_window = state.column_of(300) - 1;
  ASSERT_FALSE(state.is_dry(left_of_window));
  ASSERT_TRUE(state.is_dry(left_of_window + 1));
  // Raise the water against the window.
  state.wave[left_of_window] = 40.0f;
  const float x = state.column_x(left_of_window);
  auto thrown_here = [&] {
    return std::count_if(state.droplets.begin(), state.droplets.end(),
                         [&](const TideDroplet& d) { return std::fabs(d.pos.x - x) <= 4.0f; });
  };
  throw_breakers(state, STEP_SECONDS);
  ASSERT_EQ(thrown_here(), 10);  // floor(6 × 1 + 4)
  for (const TideDroplet& d : state.droplets) {
    if (std::fabs(d.pos.x - x) <= 4.0f) {
      EXPECT_LT(d.vel.x, 0.0f) << "thrown back from the window";
    }
  }
  // It rests before breaking again.
  throw_breakers(state, STEP_SECONDS);
  EXPECT_EQ(thrown_here(), 10);
}

TEST(TideWater, SurgeWaitsForAFullBeachThenCrossesItAndWashesItsObjects) {
  Scene scene = desktop(480, 270);
  auto tide = make_tide(scene, 77, 0.0f);  // a beach of 14 objects is full at 11
  const TideState& st = tide->state();
  bool saw_surge = false;
  float first_x = 0.0f;
  float last_x = 0.0f;
  std::vector<std::pair<float, float>> unwashed_before;  // x and seed
  for (int i = 0; i < seconds(600) && !saw_surge; ++i) {
    run_step(*tide, scene);
    if (st.surge_active) {
      saw_surge = true;
      EXPECT_GE(st.unwashed_objects(), 11u) << "a surge needs 80 % of the object limit on the beach";
      EXPECT_GE(st.clock.seconds(), 60.0);
      first_x = st.surge_x;
      for (const BeachObject& o : st.objects) {
        if (!o.washed) unwashed_before.emplace_back(o.x, o.seed);
      }
    }
  }
  ASSERT_TRUE(saw_surge);
  bool crest_raised_water = false;
  int steps = 0;
  while (st.surge_active && steps++ < seconds(10)) {
    if (st.surge_x > 20 && st.surge_x < 460) {
      const std::size_t c = st.column_of(st.surge_x);
      crest_raised_water = crest_raised_water || st.water_at(c) > st.level + 30.0f;
    }
    last_x = st.surge_x;
    run_step(*tide, scene);
  }
  EXPECT_FALSE(st.surge_active);
  EXPECT_TRUE(crest_raised_water);
  // From beyond one side to beyond the other.
  EXPECT_GT(std::fabs(last_x - first_x), 480.0f + 300.0f);
  EXPECT_GE(st.surge_timer, 119.9f);
  EXPECT_LE(st.surge_timer, 240.1f);
  for (const BeachObject& o : st.objects) {
    const bool was_there = std::find(unwashed_before.begin(), unwashed_before.end(), std::pair{o.x, o.seed}) !=
                          unwashed_before.end();
    if (was_there) {
      EXPECT_TRUE(o.washed) << o.x;
    }
  }
}

}  // namespace
}  // namespace nivora
