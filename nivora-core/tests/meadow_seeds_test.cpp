// Dandelion seeds on their own: landing and piling, what knocks them off, sprouting.
#include <gtest/gtest.h>

#include <cmath>

#include "meadow_test_support.h"
#include "nivora/core/effects/dandelions_effect.h"
#include "nivora/core/effects/meadow_seeds.h"
#include "nivora/core/geom.h"

namespace nivora {
namespace {

using namespace meadow_test;

constexpr float DT = 1.0f / 30.0f;
constexpr std::uint64_t WINDOW = 7;

// A 1280 × 720 layer with one window whose top edge is at y = 200.
Scene window_desk() {
  Scene scene = desktop(1280, 720);
  show_windows(scene, {{100, 200, 400, 300, WINDOW}});
  scene.changes.clear();
  return scene;
}

Seed resting_on(std::uint64_t surface, float anchor_x, float anchor_y, float x, float pile = 0.0f) {
  Seed seed;
  seed.landed = 1;
  seed.surface = surface;
  seed.anchor_x = anchor_x;
  seed.anchor_y = anchor_y;
  seed.offset_x = x - anchor_x;
  seed.pile = pile;
  seed.size = 10.0f;
  seed.pos = {x, anchor_y - pile - 8.8f};
  seed.phase = 50.0f;
  seed.restless_after = 1000.0f;
  seed.age = 5.0f;
  return seed;
}

Seed falling_towards(float x, float foot_above_by) {
  Seed seed;
  seed.size = 10.0f;
  seed.pos = {x, 200.0f - foot_above_by - 8.8f};
  seed.vel = {0.0f, 300.0f};
  seed.phase = 10.0f;
  seed.restless_after = 100.0f;
  seed.age = 3.0f;
  return seed;
}

TEST(MeadowSeeds, TargetFollowsTheLogicalAreaAndGoalTheIntensity) {
  struct Case {
    float w, h, scale, intensity;
    std::uint64_t target, goal;
  };
  const Case cases[] = {
      {1440, 900, 1, 1.0f, 150, 150}, {1440, 900, 1, 0.3f, 150, 71},  {1440, 900, 1, 0.65f, 150, 110},
      {2880, 1800, 2, 1.0f, 150, 150}, {320, 200, 1, 1.0f, 60, 60},   {7680, 4320, 1, 1.0f, 300, 300},
      {1440, 900, 1, 0.0f, 150, 37},
  };
  for (const Case& c : cases) {
    const Scene scene = desktop(c.w, c.h, c.scale);
    const std::uint64_t target = seed_target(scene);
    EXPECT_EQ(target, c.target) << c.w << "x" << c.h << " at scale " << c.scale;
    EXPECT_EQ(seed_goal(target, c.intensity), c.goal) << "intensity " << c.intensity;
  }
}

TEST(MeadowSeeds, AFallingSeedLandsOnTheLedgeItCrosses) {
  const Scene scene = window_desk();
  std::uint64_t rng = 1;
  SeedField field;
  field.seeds = {falling_towards(300.0f, 2.0f)};
  field.update({DT, 1.0, 0.0f}, scene, rng);
  const Seed& seed = field.seeds[0];
  ASSERT_EQ(seed.landed, 1u);
  EXPECT_EQ(seed.surface, WINDOW);
  EXPECT_FLOAT_EQ(seed.pos.y, 200.0f - 0.88f * seed.size);
  EXPECT_FLOAT_EQ(seed.anchor_x + seed.offset_x, seed.pos.x);
  EXPECT_EQ(seed.vel.x, 0.0f);
  EXPECT_EQ(seed.vel.y, 0.0f);

  // A rounded corner lets it sit lower near the window's end.
  field.seeds = {falling_towards(102.0f, 2.0f)};
  field.seeds[0].pos.y += 4.0f;
  field.update({DT, 1.0, 0.0f}, scene, rng);
  ASSERT_EQ(field.seeds[0].landed, 1u);
  EXPECT_GT(field.seeds[0].pos.y, 200.0f - 0.88f * 10.0f + 1.0f);
}

TEST(MeadowSeeds, NoLandingInAStrongGustOrWhileRising) {
  const Scene scene = window_desk();
  std::uint64_t rng = 1;
  SeedField field;
  field.seeds = {falling_towards(300.0f, 2.0f)};
  field.update({DT, 1.0, 0.3f}, scene, rng);
  EXPECT_EQ(field.seeds[0].landed, 0u) << "gust of 0.3";

  field.seeds = {falling_towards(300.0f, -2.0f)};  // just below the edge, rising
  field.seeds[0].vel.y = -300.0f;
  field.update({DT, 1.0, 0.0f}, scene, rng);
  EXPECT_EQ(field.seeds[0].landed, 0u);
}

TEST(MeadowSeeds, SeedsPileOnEachOtherButNotTo70Pixels) {
  const Scene scene = window_desk();
  std::uint64_t rng = 1;
  SeedField field;
  field.seeds = {resting_on(WINDOW, 100, 200, 300.0f, 20.0f), falling_towards(300.0f, 2.0f + 25.0f)};
  field.update({DT, 1.0, 0.0f}, scene, rng);
  ASSERT_EQ(field.seeds[1].landed, 1u);
  EXPECT_NEAR(field.seeds[1].pile, 25.0f, 0.1f) << "on the tent of the seed below";

  // A pile that would reach 70 pixels carries nothing more: the seed passes through.
  field.seeds = {resting_on(WINDOW, 100, 200, 300.0f, 66.0f), falling_towards(300.0f, 2.0f + 71.0f)};
  field.update({DT, 1.0, 0.0f}, scene, rng);
  EXPECT_EQ(field.seeds[1].landed, 0u);
}

TEST(MeadowSeeds, ASeedWhosePileIsGoneFallsStraightDown) {
  const Scene scene = window_desk();
  std::uint64_t rng = 1;
  SeedField field;
  field.seeds = {resting_on(WINDOW, 100, 200, 300.0f, 20.0f), resting_on(WINDOW, 100, 200, 305.0f, 0.0f)};
  field.update({DT, 1.0, 0.0f}, scene, rng);
  EXPECT_EQ(field.seeds[0].landed, 0u);
  EXPECT_EQ(field.seeds[0].vel.x, 0.0f);
  EXPECT_EQ(field.seeds[0].vel.y, 30.0f);
  EXPECT_EQ(field.seeds[1].landed, 1u) << "a seed on the edge itself needs no support";
}

TEST(MeadowSeeds, AMovedOrClosedWindowThrowsItsSeedsOff) {
  struct Case {
    const char* name;
    std::vector<SceneWindow> after;
    float min_vx, max_vx;
  };
  // Dragged by 40 px in a step: 0.35 of 1200 px/s plus the kick; by 200 px: capped at 500 px/s.
  const Case cases[] = {
      {"dragged", {{140, 200, 400, 300, WINDOW}}, 420.0f - 25.0f, 420.0f + 35.0f},
      {"flung", {{300, 200, 400, 300, WINDOW}}, 500.0f - 25.0f, 500.0f + 35.0f},
      {"closed", {}, -25.0f, 35.0f},
  };
  for (const Case& c : cases) {
    Scene scene = window_desk();
    std::uint64_t rng = 3;
    SeedField field;
    field.seeds = {resting_on(WINDOW, 100, 200, 250.0f), resting_on(WINDOW, 100, 200, 400.0f)};
    show_windows(scene, c.after);
    field.update({DT, 1.0, 0.0f}, scene, rng);
    for (const Seed& seed : field.seeds) {
      EXPECT_EQ(seed.landed, 0u) << c.name;
      EXPECT_GE(seed.vel.x, c.min_vx) << c.name;
      EXPECT_LT(seed.vel.x, c.max_vx) << c.name;
      EXPECT_LE(seed.vel.y, -70.0f) << c.name << ": kicked upwards";
      EXPECT_GT(seed.vel.y, -150.0f) << c.name;
    }
  }
}

TEST(MeadowSeeds, ASeedOnAnEdgeThatAnotherWindowNowCoversTakesOff) {
  Scene scene = window_desk();
  std::uint64_t rng = 3;
  SeedField field;
  field.seeds = {resting_on(WINDOW, 100, 200, 150.0f), resting_on(WINDOW, 100, 200, 450.0f)};
  // A window in front covers the left part of the edge; the owner did not move.
  show_windows(scene, {{50, 150, 250, 200, 9}, {100, 200, 400, 300, WINDOW}});
  field.update({DT, 1.0, 0.0f}, scene, rng);
  EXPECT_EQ(field.seeds[0].landed, 0u);
  EXPECT_EQ(field.seeds[1].landed, 1u);
}

TEST(MeadowSeeds, AFastCursorScattersRestingSeedsAwayFromItsPath) {
  Scene scene = window_desk();
  std::uint64_t rng = 5;
  SeedField field;
  // One seed right under the cursor, one beside it, one out of reach.
  field.seeds = {resting_on(WINDOW, 100, 200, 300.0f), resting_on(WINDOW, 100, 200, 380.0f),
                 resting_on(WINDOW, 100, 200, 490.0f)};
  place_cursor(scene, field.seeds[0].pos, {2000.0f, 0.0f});
  field.update({DT, 1.0, 0.0f}, scene, rng);
  for (const Seed& seed : field.seeds) {
    EXPECT_TRUE(std::isfinite(seed.vel.x) && std::isfinite(seed.vel.y));
    EXPECT_LE(std::hypot(seed.vel.x, seed.vel.y), 900.0f + 1e-3f);
  }
  EXPECT_EQ(field.seeds[0].landed, 0u);
  EXPECT_GT(field.seeds[0].vel.x, 100.0f) << "pushed along the cursor's path";
  EXPECT_EQ(field.seeds[1].landed, 0u);
  EXPECT_GT(field.seeds[1].vel.x, 100.0f);
  EXPECT_EQ(field.seeds[2].landed, 1u);

  // A slower cursor only blows off what it touches, with a lift.
  field.seeds = {resting_on(WINDOW, 100, 200, 300.0f), resting_on(WINDOW, 100, 200, 380.0f)};
  place_cursor(scene, field.seeds[0].pos, {300.0f, 0.0f});
  field.update({DT, 1.0, 0.0f}, scene, rng);
  EXPECT_EQ(field.seeds[0].landed, 0u);
  EXPECT_GE(field.seeds[0].vel.x, 90.0f - 25.0f);
  EXPECT_LE(field.seeds[0].vel.y, -130.0f);
  EXPECT_EQ(field.seeds[1].landed, 1u);
}

TEST(MeadowSeeds, SeedsOnTheDockLeaveWhenTheTaskbarHides) {
  Scene scene = desktop(1280, 720);
  show_dock(scene, {200, 672, 880, 48});
  std::uint64_t rng = 5;
  SeedField field;
  field.seeds = {resting_on(DOCK_ID, 200, 672, 600.0f)};
  field.update({DT, 1.0, 0.0f}, scene, rng);
  ASSERT_EQ(field.seeds[0].landed, 1u);
  update_scene(scene, {}, false, {});
  field.update({DT, 1.0, 0.0f}, scene, rng);
  EXPECT_EQ(field.seeds[0].landed, 0u);
}

TEST(MeadowSeeds, FloorSeedsSproutAfterTheirDelayOnlyWhenNotOnAPile) {
  const Scene scene = desktop(1280, 720);
  std::uint64_t rng = 5;
  SeedField field;
  Seed low = resting_on(FLOOR_ID, 0, 720, 400.0f);
  low.phase = 27.0f;  // sprouts after 15 + 7 seconds
  Seed high = resting_on(FLOOR_ID, 0, 720, 404.0f, 3.0f);
  high.phase = 27.0f;
  field.seeds = {low, high, high};  // the pile under `high` is the first one's tent
  field.seeds[0].ground_time = 21.9f;
  field.update({DT, 1.0, 0.0f}, scene, rng);
  EXPECT_TRUE(field.sprouts.empty());
  for (Seed& seed : field.seeds) seed.ground_time = 22.0f;
  field.update({DT, 1.0, 0.0f}, scene, rng);
  ASSERT_EQ(field.sprouts.size(), 1u);
  EXPECT_FLOAT_EQ(field.sprouts[0].x, 400.0f);
  field.remove_marked();
  EXPECT_EQ(field.seeds.size(), 2u);
}

TEST(MeadowSeeds, GustsRiseAndFallAndRestBetween) {
  Gust gust;
  std::uint64_t rng = 9;
  float strongest = 0.0f;
  int gusts = 0;
  bool was_blowing = false;
  for (int i = 0; i < seconds(120); ++i) {
    gust.step(DT, rng);
    const float g = gust.strength();
    ASSERT_GE(g, 0.0f);
    ASSERT_LE(g, 1.0f);
    strongest = std::max(strongest, g);
    const bool blowing = gust.t >= 0.0f;
    if (blowing && !was_blowing) {
      ++gusts;
      EXPECT_GE(gust.len, 1.8f);
      EXPECT_LT(gust.len, 3.2f);
    }
    was_blowing = blowing;
  }
  EXPECT_GT(strongest, 0.95f);
  // One gust every 7.8 to 17.2 seconds after the first at 4 s.
  EXPECT_GE(gusts, 7);
  EXPECT_LE(gusts, 16);
}

}  // namespace
}  // namespace nivora

namespace nivora {
namespace {

TEST(MeadowSprouts, ASproutBecomesAFlowerOrItsOwnSeedFliesAgain) {
  const Scene scene = meadow_test::desktop(1280, 720);
  std::uint64_t rng = 21;
  SeedField field;
  Seed a;
  a.pos = {300.0f, 700.0f};
  a.age = -1.0f;
  Seed b = a;
  b.pos.x = 305.0f;  // within 9 px of the flower a becomes
  Seed flying;
  flying.pos = {600.0f, 300.0f};
  flying.age = 4.0f;
  field.seeds = {a, flying, b};
  field.sprouts = {{300.0f, 0}, {305.0f, 2}};
  Meadow meadow;
  plant_sprouts(field, meadow, scene, rng);

  ASSERT_EQ(meadow.flowers.size(), 1u);
  EXPECT_EQ(meadow.flowers[0].x, 300.0f);
  ASSERT_EQ(field.seeds.size(), 2u) << "the planted seed is gone, the crowded one stays";
  const Seed& thrown = field.seeds[1];
  EXPECT_EQ(thrown.pos.x, 305.0f) << "the seed that found no room is the one thrown";
  EXPECT_EQ(thrown.age, 2.0f);
  EXPECT_EQ(thrown.landed, 0u);
  EXPECT_GE(thrown.vel.x, 15.0f);
  EXPECT_LE(thrown.vel.y, -70.0f);
}

TEST(MeadowSprouts, BurstBallsReleaseFiveSeedsEachUpToTheLayerLimit) {
  std::uint64_t rng = 4;
  SeedField field;
  field.burst({{100.0f, 600.0f}, {300.0f, 650.0f}}, 1.0f, rng);
  ASSERT_EQ(field.seeds.size(), 10u);
  for (const Seed& seed : field.seeds) {
    EXPECT_EQ(seed.age, 0.5f);
    EXPECT_LT(seed.vel.y, -59.0f) << "they puff upwards";
  }
  EXPECT_NEAR(field.seeds[7].pos.x, 300.0f, 6.0f);
  field.seeds.resize(MAX_SEEDS - 2);
  field.burst({{100.0f, 600.0f}}, 1.0f, rng);
  EXPECT_EQ(field.seeds.size(), MAX_SEEDS);
}

}  // namespace
}  // namespace nivora
