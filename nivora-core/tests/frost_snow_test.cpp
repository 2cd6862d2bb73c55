#include <gtest/gtest.h>

#include <cmath>

#include "frost_test_support.h"

namespace nivora {
namespace {

using namespace frost_test;

SnowSettings heavy_snow() {
  SnowSettings snow;
  snow.snow_amount = 1.7f;
  snow.auto_plow = false;
  return snow;
}

TEST(FrostSnow, SettlesOnWindowTopsTheDockAndTheFloorWithinTheirLimits) {
  Scene scene = desktop(800, 600);
  show_dock(scene, {250, 560, 300, 40});
  show_windows(scene, {{100, 200, 400, 200, 11}});
  auto frost = make_frost(scene, 5, heavy_snow(), 1.0f);
  run_steps(*frost, scene, seconds(90));

  const float max_height = frost->max_cap_height();
  for (const std::uint64_t owner : {std::uint64_t{11}, DOCK_ID, FLOOR_ID}) {
    const SnowCap* cap = frost->caps().find(owner);
    ASSERT_NE(cap, nullptr) << owner;
    EXPECT_GT(total_snow(*cap), 10.0f * frost->spacing()) << owner;
    const float limit = owner == FLOOR_ID ? FLOOR_SNOW_FACTOR * max_height : max_height;
    for (float h : cap->heights) {
      EXPECT_GE(h, 0.0f);
      EXPECT_LE(h, limit + 1e-4f);
    }
  }
  // The floor under the dock is no floor: no snow column there collects anything.
  const SnowCap* floor = frost->caps().find(FLOOR_ID);
  EXPECT_EQ(floor->heights[400 / 6], 0.0f);

  FrameOutput out;
  frost->render(scene, out);
  std::size_t on_window = 0;
  for (const Instance& inst : out.instances)
    if (inst.shape == shape::SNOW_SEGMENT && inst.layer == 1.0f) ++on_window;
  EXPECT_GT(on_window, 20u) << "the window's snow is drawn on its own occlusion layer";
}

struct CornerCase {
  float x;
  float prev_y;
  float new_y;
  bool lands;
};

TEST(FrostSnow, FlakesLandLowerOnARoundedCorner) {
  Scene scene = desktop(800, 600);
  scene.corner_radius = 16;
  show_windows(scene, {{100, 100, 200, 100, 11}});
  WinterState state;
  state.corner_radius = 16;
  SnowCaps caps;
  SnowGround ground;
  ground.build(scene, caps, state);
  // On the corner at x = 101 the top is at 116 − sqrt(16² − 15²) ≈ 110.43.
  const CornerCase cases[] = {
      {200, 98, 102, true},   {200, 101, 104, false}, {101, 98, 102, false},
      {101, 108, 112, true},  {299, 108, 112, true},  {90, 98, 102, false},
  };
  for (const CornerCase& c : cases) {
    const SnowGround::Landing landing = ground.find_landing(caps, c.x, c.prev_y, c.new_y, 0.0f);
    EXPECT_EQ(landing.landed, c.lands) << "x " << c.x << " from " << c.prev_y << " to " << c.new_y;
  }
  // Snow already lying raises the surface.
  SnowCap& cap = caps.all()[ground.find_landing(caps, 200, 98, 102, 0).cap];
  for (float& h : cap.heights) h = 10;
  EXPECT_TRUE(ground.find_landing(caps, 200, 88, 92, 0).landed);
  EXPECT_FALSE(ground.find_landing(caps, 200, 98, 102, 0).landed);
  EXPECT_TRUE(ground.find_landing(caps, 200, 80, 86, 5).landed) << "clumps land with their size as tolerance";
}

TEST(FrostSnow, WindowsNarrowerThanTwelveLogicalPixelsCollectNothing) {
  for (const float scale : {1.0f, 2.0f}) {
    Scene scene = desktop(800, 600, scale);
    const SceneWindow narrow{100, 200, 11 * scale, 100, 1};
    const SceneWindow wide{300, 200, 12 * scale, 100, 2};
    show_windows(scene, {narrow, wide});
    auto frost = make_frost(scene, 3, heavy_snow(), 1.0f);
    run_steps(*frost, scene, seconds(30));
    EXPECT_EQ(frost->caps().find(narrow.id), nullptr) << "scale " << scale;
    const SnowCap* cap = frost->caps().find(wide.id);
    ASSERT_NE(cap, nullptr) << "scale " << scale;
    EXPECT_GT(total_snow(*cap), 0.0f) << "scale " << scale;
  }
}

struct DragCase {
  float speed;  // × scale pixels per second
  bool sheds;
};

TEST(FrostSnow, AFastDragShedsClumpsASlowOneKeepsTheSnow) {
  for (const DragCase c : {DragCase{100, false}, DragCase{1000, true}}) {
    Scene scene = desktop(1200, 600);
    SceneWindow window{100, 250, 300, 150, 11};
    show_windows(scene, {window});
    auto frost = make_frost(scene, 9, heavy_snow(), 1.0f);
    run_steps(*frost, scene, seconds(60));
    ASSERT_EQ(frost->clumps().size(), 0u);
    const float before = total_snow(*frost->caps().find(window.id));
    ASSERT_GT(before, 100.0f);

    window.x += c.speed / 30.0f;
    show_windows(scene, {window});
    run_steps(*frost, scene, 1);
    const float after = total_snow(*frost->caps().find(window.id));
    if (c.sheds) {
      EXPECT_GT(frost->clumps().size(), 10u);
      EXPECT_LT(after, 0.6f * before);
      for (const Clump& clump : frost->clumps().all()) EXPECT_EQ(clump.layer, 1.0f) << "on the window's layer";
    } else {
      EXPECT_EQ(frost->clumps().size(), 0u);
      EXPECT_GT(after, 0.99f * before);
    }
  }
}

TEST(FrostSnow, AWidthChangeDropsTheWholeCapAsClumps) {
  Scene scene = desktop(1200, 600);
  SceneWindow window{100, 250, 300, 150, 11};
  show_windows(scene, {window});
  auto frost = make_frost(scene, 9, heavy_snow(), 1.0f);
  run_steps(*frost, scene, seconds(60));
  std::size_t columns_with_snow = 0;
  for (float h : frost->caps().find(window.id)->heights)
    if (h > 1.0f) ++columns_with_snow;
  ASSERT_GT(columns_with_snow, 10u);

  // Resized and lowered at once, so the clumps are still in the air after the step.
  window.w += 40;
  window.y += 100;
  show_windows(scene, {window});
  run_steps(*frost, scene, 1);
  EXPECT_EQ(frost->clumps().size(), columns_with_snow);
  for (const Clump& clump : frost->clumps().all()) {
    EXPECT_LT(clump.y, 252.0f);
    EXPECT_EQ(clump.layer, LAYER_FREE);
  }
  const SnowCap* fresh = frost->caps().find(window.id);
  ASSERT_NE(fresh, nullptr) << "the resized window starts a new, empty cap";
  EXPECT_EQ(fresh->heights.size(), static_cast<std::size_t>(std::ceil(340.0f / 6.0f)) + 1);
  EXPECT_LT(total_snow(*fresh), 5.0f);
}

TEST(FrostSnow, TheCursorBrushesSnowOffAWindow) {
  Scene scene = desktop(800, 600);
  show_windows(scene, {{100, 250, 400, 150, 11}});
  auto frost = make_frost(scene, 4, heavy_snow(), 1.0f);
  run_steps(*frost, scene, seconds(60));
  const SnowCap& cap = *frost->caps().find(11);
  const std::size_t middle = cap.heights.size() / 2;
  ASSERT_GT(cap.heights[middle], 3.0f);

  place_cursor(scene, {cap.column_x(middle, frost->spacing()), 246});
  run_steps(*frost, scene, seconds(3));
  EXPECT_LT(cap.heights[middle], 0.5f);
  EXPECT_GT(cap.heights[2], 1.0f) << "snow out of the cursor's reach stays";
}

}  // namespace
}  // namespace nivora
