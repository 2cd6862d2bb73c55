#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frost_test_support.h"
#include "nivora/core/rng.h"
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

bool same_output(const FrameOutput& a, const FrameOutput& b) {
  return a.instances.size() == b.instances.size() &&
         std::memcmp(a.instances.data(), b.instances.data(), a.instances.size() * sizeof(Instance)) == 0 &&
         a.grid == b.grid && a.params == b.params && a.grid_cols == b.grid_cols && a.grid_rows == b.grid_rows &&
         a.pass == b.pass && a.occluders.size() == b.occluders.size() &&
         std::memcmp(a.occluders.data(), b.occluders.data(), a.occluders.size() * sizeof(Rect)) == 0;
}

TEST(FrostEffect, IsDeterministicForASeedAndRenderingChangesNothing) {
  ScriptedDesk desk_a, desk_b, desk_c;
  EffectSeedState seeds_a{1234}, seeds_b{1234}, seeds_c{4321};
  auto a = make_effect(EffectKind::frost, seeds_a, 0.65f, {}, desk_a.scene());
  auto b = make_effect(EffectKind::frost, seeds_b, 0.65f, {}, desk_b.scene());
  auto c = make_effect(EffectKind::frost, seeds_c, 0.65f, {}, desk_c.scene());
  FrameOutput out_a, out_b, out_c, extra;
  StepClock clock_a, clock_b, clock_c;
  int differing_from_other_seed = 0;
  int identical = 0;
  for (int frame = 0; frame < 600; ++frame) {
    desk_a.apply(frame, *a);
    desk_b.apply(frame, *b);
    desk_c.apply(frame, *c);
    // Extra renders of one copy must not disturb its simulation.
    extra.clear();
    a->render(desk_a.scene(), extra);
    advance_frame(*a, desk_a.scene(), out_a, clock_a, STEP_SECONDS);
    advance_frame(*b, desk_b.scene(), out_b, clock_b, STEP_SECONDS);
    advance_frame(*c, desk_c.scene(), out_c, clock_c, STEP_SECONDS);
    if (same_output(out_a, out_b)) ++identical;
    if (!same_output(out_a, out_c)) ++differing_from_other_seed;
  }
  EXPECT_EQ(identical, 600);
  EXPECT_GT(differing_from_other_seed, 590);
  EXPECT_EQ(a->particle_count(), b->particle_count());
}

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
  EXPECT_FLOAT_EQ(out.params[1], 8.0f);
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

TEST(FrostEffect, EveryListKeepsItsCapOverHalfAnHourOfBusyDesktop) {
  Scene scene = desktop(400, 240);
  SnowSettings snow;
  snow.snow_amount = 1.7f;
  snow.snow_speed = 2.0f;
  auto frost = make_frost(scene, 2024, snow, 1.0f);
  std::uint64_t rng = 5;
  std::vector<SceneWindow> windows;
  FrameOutput out;
  std::size_t most_shards = 0, most_clumps = 0, most_icicles = 0;
  for (int step = 0; step < seconds(30 * 60); ++step) {
    const int t = step % 90;
    if (t == 0) {
      // A new arrangement every three seconds: windows appear, vanish and change size.
      windows.clear();
      const std::size_t n = 1 + next_index(rng, 5);
      for (std::size_t i = 0; i < n; ++i) {
        const float w = 30 + 200 * next_f32(rng);
        windows.push_back({next_f32(rng) * (400 - w), 20 + next_f32(rng) * 150, w, 30 + 50 * next_f32(rng),
                           1 + next_index(rng, 8)});
      }
      std::sort(windows.begin(), windows.end(), [](auto& a, auto& b) { return a.id < b.id; });
      windows.erase(std::unique(windows.begin(), windows.end(), [](auto& a, auto& b) { return a.id == b.id; }),
                    windows.end());
    } else if (t < 20 && !windows.empty()) {
      windows[0].x += (t % 2 == 0 ? 40.0f : -40.0f);  // a fast drag
    }
    if (t == 45) frost->special();
    if (t >= 50 && t < 70) {
      place_cursor(scene, {static_cast<float>(t * 5), 100}, {150, 0});
    } else {
      scene.cursor_present = false;
    }
    show_windows(scene, windows);
    run_step(*frost, scene);

    ASSERT_LE(frost->flakes().size(), MAX_FLAKES);
    ASSERT_LE(frost->clumps().size(), MAX_CLUMPS);
    ASSERT_LE(frost->shards().size(), MAX_SHARDS);
    ASSERT_LE(frost->icicles().drop_count(), MAX_DROPS);
    ASSERT_LE(frost->plow().smoke().size(), MAX_SMOKE_PUFFS);
    ASSERT_LE(frost->caps().all().size(), windows.size() + 2);
    ASSERT_EQ(frost->particle_count(), frost->shards().size() + frost->clumps().size());
    most_shards = std::max(most_shards, frost->shards().size());
    most_clumps = std::max(most_clumps, frost->clumps().size());
    most_icicles = std::max(most_icicles, frost->icicles().size());
    ASSERT_LE(frost->icicles().size(), 5u * 12u) << "at most one icicle per 34 px of window";
    if (step % 300 == 0) {
      out.clear();
      frost->render(scene, out);
      for (const Instance& inst : out.instances) ASSERT_TRUE(std::isfinite(inst.pos.x) && std::isfinite(inst.pos.y));
      // The grid bytes are kept up to date incrementally; they must match the ice exactly.
      const ValueGrid& ice = frost->ice().ice();
      ASSERT_EQ(out.grid.size(), ice.size());
      for (std::size_t i = 0; i < ice.size(); ++i) ASSERT_EQ(out.grid[i], grid_byte(ice[i])) << i;
    }
  }
  EXPECT_GT(most_shards, 100u) << "the run shatters plenty of frost";
  EXPECT_GT(most_clumps, 10u);
  EXPECT_GT(most_icicles, 3u);
}

}  // namespace
}  // namespace nivora
