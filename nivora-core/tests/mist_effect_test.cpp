// The mist effect as the application drives it: creation, its pass and odd
// desktops; what every effect promises is checked in the conformance suite.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "mist_test_support.h"
#include "nivora/core/stepping.h"

namespace nivora {
namespace {

using namespace mist_test;

// A desktop where the woodland is busy: windows side by side with taller neighbours, a dock.
Scene woodland_desktop() {
  Scene scene = desktop(1280, 720);
  show_dock(scene, {300, 680, 680, 40});
  show_windows(scene, {{700, 200, 300, 300, 1}, {400, 300, 300, 200, 2}, {80, 150, 250, 260, 3}});
  return scene;
}

TEST(MistEffect, RenderHandsTheMistPassItsGridAndParameters) {
  Scene scene = woodland_desktop();
  auto mist = make_mist(scene, 5, 0.3f);
  FrameOutput out;
  StepClock clock;
  advance_frame(*mist, scene, out, clock, STEP_SECONDS);
  EXPECT_EQ(out.pass, PASS_MIST);
  EXPECT_FLOAT_EQ(out.params[0], 0.65f);
  // The pass reads the grid in cells of params[1] pixels: they must tile the layer.
  EXPECT_GE(out.params[1] * static_cast<float>(out.grid_cols), scene.width);
  EXPECT_LT(out.params[1] * static_cast<float>(out.grid_cols - 1), scene.width);
  EXPECT_EQ(out.grid_cols, 80u);
  EXPECT_EQ(out.grid_rows, 45u);
  ASSERT_EQ(out.grid.size(), 80u * 45u);
  EXPECT_EQ(out.grid[0], grid_byte(mist->fog().density()[0]));
  EXPECT_EQ(out.grid.back(), grid_byte(mist->fog().density()[out.grid.size() - 1]));
  EXPECT_EQ(mist->particle_count(), 0u);

  // Drawing order: webs first, then mushrooms.
  ASSERT_FALSE(out.instances.empty());
  EXPECT_EQ(out.instances.front().shape, shape::WEB);
  bool seen_mushroom = false;
  for (const Instance& i : out.instances) {
    if (i.shape == shape::MUSHROOM) seen_mushroom = true;
    if (seen_mushroom) {
      EXPECT_NE(i.shape, shape::WEB);
    }
  }
}

TEST(MistEffect, MakeEffectCreatesTheMistForItsKind) {
  Scene scene = woodland_desktop();
  EffectSeedState seeds{77};
  auto effect = make_effect(EffectKind::mist, seeds, 0.65f, {}, scene);
  ASSERT_NE(dynamic_cast<MistEffect*>(effect.get()), nullptr);
  EXPECT_EQ(effect->kind(), EffectKind::mist);
  EXPECT_FALSE(dynamic_cast<MistEffect&>(*effect).webs().all().empty());
  EXPECT_TRUE(effect->special());
}

TEST(MistEffect, OddDesktopsNeitherCrashNorPoisonTheFog) {
  struct Case {
    const char* name;
    float width, height;
    std::vector<SceneWindow> windows;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"one pixel", 1, 1, {}},
      {"a window with no size", 640, 360, {{100, 100, 0, 0, 1}}},
      {"a window far off screen", 640, 360, {{-1e9f, 1e9f, 50, 50, 1}}},
      {"a window with broken coordinates", 640, 360, {{nan, 100, 200, 100, 1}, {100, inf, 200, 100, 2}}},
  };
  for (const Case& c : cases) {
    Scene scene = desktop(c.width, c.height);
    show_windows(scene, c.windows);
    auto mist = make_mist(scene, 8, 1.0f);
    mist->special();
    place_cursor(scene, {nan, 10.0f}, {inf, 0.0f});
    FrameOutput out;
    StepClock clock;
    for (int f = 0; f < seconds(20); ++f) advance_frame(*mist, scene, out, clock, STEP_SECONDS);
    for (const float v : mist->fog().density().cells()) ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << c.name;
    EXPECT_EQ(out.grid.size(), std::size_t{out.grid_cols} * out.grid_rows) << c.name;
  }
}

}  // namespace
}  // namespace nivora
