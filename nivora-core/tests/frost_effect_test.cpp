#include <gtest/gtest.h>

#include <cmath>

#include "frost_test_support.h"
#include "nivora/core/stepping.h"

namespace nivora {
namespace {

using namespace frost_test;

// A desktop where one window is dragged fast, one closes and comes back wider,
// one sits still, the cursor sweeps and rests, and the plow is called.
class ScriptedDesk {
public:
  explicit ScriptedDesk(float width = 640, float height = 360) : scene_(desktop(width, height)) {
    show_dock(scene_, {width * 0.3f, height - 30, width * 0.4f, 30});
    show_windows(scene_, windows_at(0));
  }

  Scene& scene() { return scene_; }

  // Applies the desktop of frame `frame` (30 frames per second).
  void apply(int frame, Effect& effect) {
    show_windows(scene_, windows_at(frame));
    const int t = frame % 300;
    if (t >= 150 && t < 240) {
      const float a = static_cast<float>(t) * 0.07f;
      place_cursor(scene_, {scene_.width * (0.5f + 0.3f * std::sin(a)), scene_.height * 0.4f},
                   {scene_.width * 0.3f * 0.07f * 30.0f * std::cos(a), 0.0f});
    } else if (t >= 240 && t < 270) {
      place_cursor(scene_, {60, 60});
    } else {
      scene_.cursor_present = false;
    }
    if (t == 200) effect.special();
  }

private:
  std::vector<SceneWindow> windows_at(int frame) const {
    const int t = frame % 300;
    const float w = scene_.width;
    std::vector<SceneWindow> list;
    SceneWindow dragged{0.1f * w, 0.2f * scene_.height, 0.3f * w, 0.3f * scene_.height, 1};
    if (t >= 60 && t < 100) dragged.x += 0.5f * w * std::fabs(std::sin(static_cast<float>(t - 60) * 0.15f));
    list.push_back(dragged);
    if (t < 120 || t >= 180) {
      list.push_back({0.5f * w, 0.35f * scene_.height, (t >= 180 ? 0.3f : 0.25f) * w, 0.3f * scene_.height, 2});
    }
    list.push_back({0.05f * w, 0.65f * scene_.height, 0.6f * w, 0.2f * scene_.height, 3});
    return list;
  }

  Scene scene_;
};

TEST(FrostEffect, RenderFillsTheFrostPassAndDrawsInOrder) {
  ScriptedDesk desk;
  EffectSeedState seeds{77};
  auto frost = make_effect(EffectKind::frost, seeds, 1.0f, {}, desk.scene());
  ASSERT_EQ(frost->kind(), EffectKind::frost);
  EXPECT_TRUE(frost->special());
  FrameOutput out;
  StepClock clock;
  for (int frame = 0; frame < 120; ++frame) advance_frame(*frost, desk.scene(), out, clock, STEP_SECONDS);
  EXPECT_EQ(out.pass, PASS_FROST);
  EXPECT_FLOAT_EQ(out.params[0], 1.0f);
  // The pass reads the grid in cells of params[1] pixels: they must tile the layer.
  EXPECT_GE(out.params[1] * static_cast<float>(out.grid_cols), desk.scene().width);
  EXPECT_LT(out.params[1] * static_cast<float>(out.grid_cols - 1), desk.scene().width);
  EXPECT_EQ(out.grid_cols, 80u);
  EXPECT_EQ(out.grid_rows, 45u);
  EXPECT_EQ(out.grid.size(), 80u * 45u);
  // Snow segments first, then icicles, flakes, ... shards last; the plow is on its way.
  const auto rank = [](std::uint32_t s) {
    switch (s) {
      case shape::SNOW_SEGMENT: return 0;
      case shape::ICICLE: return 1;
      case shape::FLAKE: return 2;
      case shape::CRUST: return 3;
      case shape::PLOW: return 4;
      case shape::DROPLET: return 5;
      case shape::SHARD: return 6;
      default: return 99;
    }
  };
  int last = 0;
  std::size_t plows = 0;
  for (const Instance& inst : out.instances) {
    EXPECT_NE(rank(inst.shape), 99) << inst.shape;
    EXPECT_GE(rank(inst.shape), last);
    last = rank(inst.shape);
    if (inst.shape == shape::PLOW) {
      ++plows;
      EXPECT_FLOAT_EQ(inst.pos.y, 360.0f - 20.0f);
      EXPECT_FLOAT_EQ(inst.aux, 36.0f / 19.0f);
    }
  }
  EXPECT_EQ(plows, 1u);
}

// What an embedding winter effect relies on: no ice when growth is off, and floor snow it can read and flatten.
TEST(FrostEffect, EmbeddingHooksKeepTheGlassClearAndShapeTheFloorSnow) {
  Scene scene = desktop(600, 300);
  SnowSettings snow;
  snow.auto_plow = false;
  auto frost = make_frost(scene, 8, snow, 1.0f);
  frost->set_grid_growth(false);
  frost->clear_ice();
  run_steps(*frost, scene, seconds(40));
  FrameOutput out;
  frost->render(scene, out);
  EXPECT_TRUE(std::all_of(out.grid.begin(), out.grid.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_GT(frost->caps().find(FLOOR_ID)->heights.size(), 0u);

  const SnowCap& floor = *frost->caps().find(FLOOR_ID);
  const float spacing = frost->spacing();
  ASSERT_GT(floor.heights[20], 0.5f);
  EXPECT_FLOAT_EQ(frost->floor_snow_height(20 * spacing), floor.heights[20]);
  EXPECT_FLOAT_EQ(frost->floor_snow_height(20.5f * spacing), 0.5f * (floor.heights[20] + floor.heights[21]));

  const std::vector<float> before = floor.heights;
  frost->flatten_floor(30 * spacing, 20 * spacing, 0.5f);  // either order, ends included
  for (std::size_t k = 0; k < before.size(); ++k) {
    const float expected = (k >= 20 && k <= 30) ? 0.5f * before[k] : before[k];
    EXPECT_FLOAT_EQ(floor.heights[k], expected) << k;
  }

  out.clear();
  frost->render_winter(scene, out);
  EXPECT_EQ(out.pass, PASS_NONE) << "the embedding effect chooses its own pass";
  EXPECT_TRUE(out.grid.empty());
  EXPECT_FALSE(out.instances.empty());
}

}  // namespace
}  // namespace nivora
