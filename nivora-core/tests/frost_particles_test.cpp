/*
 * Tests the particle parts of the frost effect: icicles that grow under windows, break off or fall
 * as shards, and melt into drops near the cursor, and the snowplow that clears floor snow.
 * IcicleDesk runs a whole FrostEffect for 20 s under one window. The break-chance test and
 * PlowDesk instead drive Icicles and Snowplow directly with their own WinterState, so random
 * draws, start rules and pass timing can be checked step by step.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "frost_test_support.h"

namespace nivora {
namespace {

using namespace frost_test;

// Counts rendered instances of one shape.
std::size_t count_shape(const FrameOutput& out, std::uint32_t shape_id) {
  return static_cast<std::size_t>(std::count_if(out.instances.begin(), out.instances.end(),
                                                [&](const Instance& i) { return i.shape == shape_id; }));
}

// One 400 × 200 window whose bottom edge is at y = 300, grown for 20 s so icicles hang from it.
struct IcicleDesk {
  Scene scene = desktop(800, 600);
  SceneWindow window{100, 100, 400, 200, 11};
  std::unique_ptr<FrostEffect> frost;

  IcicleDesk() {
    show_windows(scene, {window});
    frost = make_frost(scene);
    run_steps(*frost, scene, seconds(20));
  }
};

TEST(FrostIcicles, GrowUnderWindowsAndVanishAtOnceWhenSwitchedOff) {
  IcicleDesk desk;
  const Icicles& icicles = desk.frost->icicles();
  ASSERT_GT(icicles.size(), 3u);
  EXPECT_LE(icicles.size(), 9u) << "one per 34 px at intensity 0.65";
  for (const Icicle& ice : icicles.all()) {
    EXPECT_EQ(ice.owner, 11u);
    EXPECT_GT(ice.length, 0.0f);
    EXPECT_LE(ice.length, ice.max_length);
    // Offsets keep the 8 px corner radius plus 3 px clear of both ends: 11 ≤ offset ≤ 389.
    EXPECT_GE(ice.offset, 8.0f + 3.0f) << "clear of the rounded corner";
    EXPECT_LE(ice.offset, 400.0f - 11.0f);
  }
  FrameOutput out;
  desk.frost->render(desk.scene, out);
  EXPECT_GT(count_shape(out, shape::ICICLE), 0u);
  // Icicles draw on layer 1, the layer their broken pieces fall on in the drag test.
  for (const Instance& inst : out.instances)
    if (inst.shape == shape::ICICLE) { EXPECT_EQ(inst.layer, 1.0f); }

  SnowSettings off;
  off.icicles = false;
  // Turning icicles off clears them inside set_snow_settings, before any step, and none regrow.
  desk.frost->set_snow_settings(off);
  EXPECT_EQ(icicles.size(), 0u);
  run_steps(*desk.frost, desk.scene, seconds(5));
  EXPECT_EQ(icicles.size(), 0u);
  out.clear();
  desk.frost->render(desk.scene, out);
  EXPECT_EQ(count_shape(out, shape::ICICLE), 0u);
}

TEST(FrostIcicles, FallAsShardsWhenTheirWindowCloses) {
  IcicleDesk desk;
  const std::size_t long_ones = static_cast<std::size_t>(std::count_if(
      desk.frost->icicles().all().begin(), desk.frost->icicles().all().end(),
      [](const Icicle& ice) { return ice.length > 2.0f; }));
  ASSERT_GT(long_ones, 0u);
  ASSERT_EQ(desk.frost->shards().size(), 0u);
  show_windows(desk.scene, {});
  // One step after the window closes, each icicle longer than 2 px becomes one free shard and
  // shorter ones vanish.
  run_steps(*desk.frost, desk.scene, 1);
  EXPECT_EQ(desk.frost->icicles().size(), 0u);
  EXPECT_EQ(desk.frost->shards().size(), long_ones);
  for (const Shard& s : desk.frost->shards().all()) EXPECT_EQ(s.layer, LAYER_FREE);
}

TEST(FrostIcicles, BreakOffOnlyWhenTheWindowIsDraggedFast) {
  for (const float speed : {100.0f, 1000.0f}) {
    IcicleDesk desk;
    const std::size_t before = desk.frost->icicles().size();
    for (int i = 0; i < 10; ++i) {
      // Each step moves the window speed / 30 px, up then down: 3.3 px at 100 px/s breaks nothing,
      // 33 px at 1000 px/s does.
      desk.window.y += speed / 30.0f * (i % 2 == 0 ? 1.0f : -1.0f);
      show_windows(desk.scene, {desk.window});
      run_steps(*desk.frost, desk.scene, 1);
    }
    if (speed < 500.0f) {
      EXPECT_EQ(desk.frost->icicles().size(), before) << "a slow drag breaks nothing";
    } else {
      // Each icicle breaks with probability 0.2 per step.
      EXPECT_LT(desk.frost->icicles().size(), before);
    }
    // Shattered frost flies free; broken icicles fall on their window's layer.
    const auto from_icicles = std::count_if(desk.frost->shards().all().begin(), desk.frost->shards().all().end(),
                                            [](const Shard& s) { return s.layer == 1.0f; });
    EXPECT_EQ(from_icicles > 0, speed > 500.0f) << speed;
  }
}

TEST(FrostIcicles, EveryIcicleDrawsItsBreakChanceBeforeThePiecesBecomeShards) {
  Scene scene = desktop(800, 600);
  SceneWindow window{100, 100, 400, 200, 11};
  show_windows(scene, {window});
  // Stepped without FrostEffect, so the test itself counts state.steps before each step and owns
  // the rng.
  WinterState state;
  state.rng = 2024;
  state.corner_radius = scene.corner_radius;
  Icicles icicles;
  IceShards shards;
  for (int i = 0; i < seconds(20); ++i) {
    ++state.steps;
    icicles.step(1.0f / 30.0f, scene, state, shards);
  }
  ASSERT_GE(icicles.size(), 4u);
  for (const Icicle& ice : icicles.all()) ASSERT_GT(ice.length, 2.0f);

  // A drag far past the fastest break speed: each icicle breaks with chance 0.35.
  state.settings.icicles = false;
  // 200 px in one step of 1/30 s is 6000 px/s.
  window.y += 200.0f;
  show_windows(scene, {window});
  // Replays the generator on a copy: first one break draw per icicle in order, then four per
  // broken icicle, the second setting rotation in [-0.15, 0.15).
  std::uint64_t expected = state.rng;
  std::size_t broken = 0;
  for (std::size_t i = 0; i < icicles.size(); ++i)
    if (next_f32(expected) < 0.35f) ++broken;
  ASSERT_GE(broken, 2u) << "pick a seed that breaks several icicles";
  std::vector<float> expected_rot;
  for (std::size_t i = 0; i < broken; ++i) {
    next_f32(expected);  // sideways kick
    expected_rot.push_back(-0.15f + 0.3f * next_f32(expected));
    next_f32(expected);  // spin
    next_f32(expected);  // life
  }

  icicles.step(1.0f / 30.0f, scene, state, shards);
  ASSERT_EQ(shards.size(), broken);
  for (std::size_t i = 0; i < broken; ++i) EXPECT_EQ(shards.all()[i].rot, expected_rot[i]) << i;
  // Ending exactly on the replay proves all break draws come before any shard is made and nothing
  // else draws.
  EXPECT_EQ(state.rng, expected) << "nothing else draws in this step";
}

TEST(FrostIcicles, TheCursorMeltsThemIntoDrops) {
  IcicleDesk desk;
  const Icicle longest = *std::max_element(desk.frost->icicles().all().begin(), desk.frost->icicles().all().end(),
                                           [](const Icicle& a, const Icicle& b) { return a.length < b.length; });
  ASSERT_GT(longest.length, 15.0f);
  // x is the icicle's position along its window; y = 300 + length is its tip.
  place_cursor(desk.scene, {longest.owner_rect.x + longest.offset, 300 + longest.length});
  std::size_t most_drops = 0;
  for (int i = 0; i < 30; ++i) {
    run_steps(*desk.frost, desk.scene, 1);
    // Drops come and go, so the most seen in any step is kept.
    most_drops = std::max(most_drops, desk.frost->icicles().drop_count());
  }
  EXPECT_GT(most_drops, 0u);
  for (const Icicle& ice : desk.frost->icicles().all())
    if (ice.offset == longest.offset) { EXPECT_LE(ice.length, std::max(0.0f, longest.length - 20.0f)); }
}

// The plow alone against a floor filled to a share of its maximum snow.
struct PlowDesk {
  Scene scene = desktop(600, 300);
  WinterState state;
  SnowCaps caps;
  SnowClumps clumps;
  Snowplow plow;

  explicit PlowDesk(float fill, bool auto_plow = true) {
    state.settings.auto_plow = auto_plow;
    state.rng = 99;
    clumps.reserve();
    plow.reserve();
    // The floor cap spans the 600 px width at y = 300; every column is set to fill ×
    // FLOOR_SNOW_FACTOR × max_cap_height, so fill is a share of the floor's maximum.
    SnowCap& floor = caps.all()[caps.fetch_or_create(FLOOR_ID, {0, 300, 600, 0}, 600, state.spacing)];
    for (float& h : floor.heights) h = fill * FLOOR_SNOW_FACTOR * state.max_cap_height();
  }
  void step() { plow.step(1.0f / 30.0f, scene, caps, clumps, state); }
  // Steps until the plow stops; returns the steps taken.
  int finish_pass() {
    int steps = 0;
    // The 10000-step limit keeps a plow that never finishes from hanging the test.
    while (plow.active() && steps < 10000) {
      step();
      ++steps;
    }
    return steps;
  }
  float deepest_floor() const {
    const auto& h = caps.find(FLOOR_ID)->heights;
    return *std::max_element(h.begin(), h.end());
  }
};

struct AutoStartCase {
  float fill;
  bool auto_plow;
  bool starts;
};

TEST(FrostSnowplow, StartsByItselfOnlyWhenTheFloorIsDeepAndAutoIsOn) {
  // Fill 0.5 with auto on starts, 0.4 does not, and with auto off it never starts alone; none may
  // start in the first 19.9 s.
  const AutoStartCase cases[] = {{0.5f, true, true}, {0.4f, true, false}, {0.5f, false, false}};
  for (const AutoStartCase& c : cases) {
    PlowDesk desk(c.fill, c.auto_plow);
    for (int i = 0; i < seconds(19.9f); ++i) desk.step();
    EXPECT_FALSE(desk.plow.active()) << "idle for the first 20 seconds";
    bool started = false;
    for (int i = 0; i < seconds(20); ++i) {
      desk.step();
      started = started || desk.plow.active();
    }
    EXPECT_EQ(started, c.starts) << "fill " << c.fill << " auto " << c.auto_plow;
  }
}

TEST(FrostSnowplow, ClearsTheFloorAndLeavesOnTheFarSide) {
  PlowDesk desk(0.6f, false);
  desk.plow.request();
  desk.step();
  // A request starts the plow even with auto_plow off and is used up on that step.
  ASSERT_TRUE(desk.plow.active()) << "a request starts it whatever auto_plow says";
  EXPECT_FALSE(desk.plow.requested());
  const float direction = desk.plow.direction();
  std::size_t most_smoke = 0;
  std::size_t most_clumps = 0;
  while (desk.plow.active()) {
    desk.step();
    most_smoke = std::max(most_smoke, desk.plow.smoke().size());
    most_clumps = std::max(most_clumps, desk.clumps.size());
  }
  // The 0.6 fill is cut to at most 1.2 everywhere; deep snow throws clumps, and smoke never passes
  // MAX_SMOKE_PUFFS.
  EXPECT_LE(desk.deepest_floor(), 1.2f + 1e-5f);
  EXPECT_GT(most_clumps, 0u) << "deep snow is sprayed";
  EXPECT_GT(most_smoke, 0u);
  EXPECT_LE(most_smoke, MAX_SMOKE_PUFFS);
  // At the end the timer is set to REST_SECONDS and the plow stands past the edge it drove toward.
  EXPECT_EQ(desk.plow.timer(), Snowplow::REST_SECONDS);
  if (direction > 0) {
    EXPECT_GT(desk.plow.x(), 600.0f);
  } else {
    EXPECT_LT(desk.plow.x(), 0.0f);
  }
}

TEST(FrostSnowplow, ARequestWhileDrivingStartsTheNextPassWithoutTheRest) {
  PlowDesk desk(0.0f, false);
  desk.plow.request();
  desk.step();
  for (int i = 0; i < 30; ++i) desk.step();
  desk.plow.request();
  ASSERT_TRUE(desk.plow.active());
  desk.finish_pass();
  // A request while driving waits until the pass ends, then starts the next pass on the next step
  // without the rest.
  EXPECT_TRUE(desk.plow.requested()) << "the request waits for the current pass";
  desk.step();
  EXPECT_TRUE(desk.plow.active());
  EXPECT_FALSE(desk.plow.requested());
}

TEST(FrostSnowplow, DrivesOverAnEmptyFloorWithoutPileOrSpray) {
  PlowDesk desk(0.0f, false);
  desk.plow.request();
  desk.step();
  const int steps = desk.finish_pass();
  // An empty pass lasts about (600 + 86.4) / 115 ≈ 5.97 s, about 179 steps at 30 per second,
  // within 0.1 s.
  EXPECT_NEAR(static_cast<float>(steps) / 30.0f, (600.0f + 86.4f) / 115.0f, 0.1f);
  // No snow means no pile in front of the plow and no clumps.
  EXPECT_EQ(desk.plow.pile_size(1.0f), 0.0f);
  EXPECT_EQ(desk.clumps.size(), 0u);
}

}  // namespace
}  // namespace nivora
