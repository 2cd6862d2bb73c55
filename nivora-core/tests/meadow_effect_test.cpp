// The dandelions effect as the application drives it: reset, steps, render.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "meadow_test_support.h"
#include "nivora/core/geom.h"
#include "nivora/core/stepping.h"

namespace nivora {
namespace {

using namespace meadow_test;

Scene busy_desk() {
  Scene scene = desktop(1280, 720);
  show_dock(scene, {400, 672, 480, 48});
  show_windows(scene, {{100, 150, 420, 300, 1}, {600, 220, 500, 320, 2}, {300, 420, 300, 150, 3}});
  scene.changes.clear();
  return scene;
}

TEST(DandelionsEffect, MakeEffectCreatesDandelionsThatOpenWithSeedsAlreadyAbout) {
  const Scene scene = desktop(1440, 900);
  EffectSeedState seeds{12345};
  auto effect = make_effect(EffectKind::dandelions, seeds, 0.65f, {}, scene);
  ASSERT_EQ(effect->kind(), EffectKind::dandelions);
  auto& dandelions = dynamic_cast<DandelionsEffect&>(*effect);
  EXPECT_EQ(dandelions.target(), 150u);
  EXPECT_NEAR(dandelions.clock(), 359.0 / 30.0, 1e-6) << "reset pre-runs twelve seconds";
  // Half the goal of 110 scattered at once, more spawned during the pre-run.
  EXPECT_GE(effect->particle_count(), 55u);
  EXPECT_LE(effect->particle_count(), MAX_SEEDS);
  EXPECT_TRUE(effect->special());

  FrameOutput out;
  effect->render(scene, out);
  EXPECT_EQ(out.pass, PASS_NONE);
  EXPECT_TRUE(out.grid.empty());
  EXPECT_TRUE(out.rects.empty());
}

TEST(DandelionsEffect, SeedsSettleOnWindowTopsTheDockAndTheFloor) {
  Scene scene = busy_desk();
  auto effect = make_dandelions(scene, 3, 1.0f);
  run_steps(*effect, scene, seconds(40));
  EXPECT_GT(seeds_on(*effect, 1) + seeds_on(*effect, 2), 0u);
  EXPECT_GT(seeds_on(*effect, DOCK_ID), 0u);
  EXPECT_GT(seeds_on(*effect, FLOOR_ID) + effect->meadow().flowers.size(), 0u);

  // Every landed seed stands on its surface (or on the pile it landed on).
  for (const Seed& seed : effect->seeds().seeds) {
    if (seed.landed == 0) continue;
    float surface = scene.height;
    if (seed.surface == DOCK_ID) {
      surface = surface_y(scene.dock, scene.corner_radius, seed.pos.x);
    } else if (seed.surface != FLOOR_ID) {
      const auto w = std::find_if(scene.windows.begin(), scene.windows.end(),
                                  [&](const SceneWindow& sw) { return sw.id == seed.surface; });
      ASSERT_NE(w, scene.windows.end());
      surface = surface_y(w->rect(), scene.corner_radius, seed.pos.x);
    }
    EXPECT_NEAR(seed.pos.y + 0.88f * seed.size + seed.pile, surface, 0.01f);
  }
}

TEST(DandelionsEffect, LandedSeedsAreDrawnOverTheirOwnWindowAndFlyingOnesBehindAll) {
  Scene scene = busy_desk();
  auto effect = make_dandelions(scene, 3, 1.0f);
  run_steps(*effect, scene, seconds(40));
  FrameOutput out;
  effect->render(scene, out);
  const auto& seeds = effect->seeds().seeds;
  ASSERT_GE(out.instances.size(), seeds.size());
  // The seeds come last, in list order, over the meadow.
  const std::size_t first = out.instances.size() - seeds.size();
  for (std::size_t i = 0; i < first; ++i) EXPECT_NE(out.instances[i].shape, shape::SEED);
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    const Instance& inst = out.instances[first + i];
    const Seed& seed = seeds[i];
    EXPECT_EQ(inst.shape, shape::SEED);
    float expected = LAYER_FREE;
    if (seed.landed != 0 && seed.surface == DOCK_ID) expected = LAYER_DOCK;
    if (seed.landed != 0 && seed.surface >= 1 && seed.surface <= 3) expected = static_cast<float>(seed.surface);
    EXPECT_EQ(inst.layer, expected) << "seed " << i;
    EXPECT_LE(inst.color.a, 0.95f);
  }
}

TEST(DandelionsEffect, ADraggedWindowShedsItsSeedsInTheDragDirection) {
  Scene scene = busy_desk();
  auto effect = make_dandelions(scene, 5, 1.0f);
  run_steps(*effect, scene, seconds(40));
  const std::size_t resting = seeds_on(*effect, 2);
  ASSERT_GT(resting, 0u);
  show_windows(scene, {{100, 150, 420, 300, 1}, {640, 220, 500, 320, 2}, {300, 420, 300, 150, 3}});
  run_steps(*effect, scene, 1);
  EXPECT_EQ(seeds_on(*effect, 2), 0u);
  std::size_t thrown = 0;
  for (const Seed& seed : effect->seeds().seeds) thrown += seed.landed == 0 && seed.vel.x > 350.0f ? 1 : 0;
  EXPECT_GE(thrown, resting);
}

TEST(DandelionsEffect, SetSnowSettingsChangesNothing) {
  Scene scene = busy_desk();
  auto a = make_dandelions(scene, 4);
  auto b = make_dandelions(scene, 4);
  b->set_snow_settings({0.55f, 1.7f, 1.5f, 2.0f, false, false});
  run_steps(*a, scene, 60);
  run_steps(*b, scene, 60);
  FrameOutput fa;
  FrameOutput fb;
  a->render(scene, fa);
  b->render(scene, fb);
  ASSERT_EQ(fa.instances.size(), fb.instances.size());
  EXPECT_EQ(std::memcmp(fa.instances.data(), fb.instances.data(), fa.instances.size() * sizeof(Instance)), 0);

}

}  // namespace
}  // namespace nivora
