// The dandelions effect as the application drives it: reset, steps, render.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "meadow_test_support.h"
#include "nivora/core/geom.h"
#include "nivora/core/rng.h"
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

std::vector<std::uint8_t> frames_bytes(std::uint64_t seed, int frames) {
  Scene scene = busy_desk();
  auto effect = make_dandelions(scene, seed);
  FrameOutput out;
  StepClock clock;
  std::vector<std::uint8_t> bytes;
  for (int f = 0; f < frames; ++f) {
    // The cursor sweeps to and fro across the lower half.
    const float t = static_cast<float>(f) / 30.0f;
    place_cursor(scene, {640.0f + 500.0f * std::sin(t), 600.0f}, {500.0f * std::cos(t) * 1.5f, 0.0f});
    if (f == 300) effect->special();
    advance_frame(*effect, scene, out, clock, STEP_SECONDS);
    const auto* data = reinterpret_cast<const std::uint8_t*>(out.instances.data());
    bytes.insert(bytes.end(), data, data + out.instances.size() * sizeof(Instance));
  }
  return bytes;
}

TEST(DandelionsEffect, TheSameSeedGivesByteIdenticalFramesAndAnotherSeedDiffers) {
  const auto a = frames_bytes(7, 600);
  ASSERT_FALSE(a.empty());
  EXPECT_TRUE(a == frames_bytes(7, 600));
  EXPECT_FALSE(a == frames_bytes(8, 600));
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

TEST(DandelionsEffect, ALongRunWithWindowsComingAndGoingKeepsEveryListWithinItsCap) {
  Scene scene = desktop(1280, 720);
  auto effect = make_dandelions(scene, 99, 1.0f);
  std::uint64_t rng = 2024;
  std::vector<SceneWindow> windows;
  std::uint64_t next_id = 10;
  bool saw_lamb = false;
  bool saw_butterfly = false;
  bool saw_seed_ball = false;
  std::size_t most_flowers = 0;
  const std::size_t limit = effect->meadow().flower_limit(scene);
  const int steps = seconds(3600);
  for (int step = 0; step < steps; ++step) {
    if (step % 90 == 0) {
      // Now and then a window opens, closes, jumps or is dragged; the taskbar comes and goes.
      const float pick = next_f32(rng);
      if (pick < 0.3f && windows.size() < 12) {
        windows.push_back({next_f32(rng) * 1000, 40 + next_f32(rng) * 500, 200 + next_f32(rng) * 400,
                           120 + next_f32(rng) * 300, next_id++});
      } else if (pick < 0.5f && !windows.empty()) {
        windows.erase(windows.begin() + static_cast<std::ptrdiff_t>(next_index(rng, windows.size())));
      } else if (pick < 0.8f && !windows.empty()) {
        SceneWindow& w = windows[next_index(rng, windows.size())];
        w.x += (next_f32(rng) - 0.5f) * 300;
        w.y += (next_f32(rng) - 0.5f) * 200;
      }
      const bool dock = next_f32(rng) < 0.8f;
      update_scene(scene, windows, dock, {320, 672, 640, 48});
    }
    if (step % 400 < 60) {
      // Mostly across the middle; once in a while low over the meadow.
      const float t = static_cast<float>(step % 400) / 60.0f;
      const float y = step % 4000 < 400 ? 660.0f : 330.0f;
      place_cursor(scene, {1280.0f * t, y + 60.0f * std::sin(9.0f * t)}, {1280.0f, 500.0f});
    } else {
      scene.cursor_present = false;
    }
    if (step % 9000 == 4500) effect->special();
    run_steps(*effect, scene, 1);

    const auto& seeds = effect->seeds().seeds;
    const Meadow& meadow = effect->meadow();
    ASSERT_LE(seeds.size(), MAX_SEEDS) << "step " << step;
    ASSERT_LE(meadow.flowers.size(), limit) << "step " << step;
    ASSERT_EQ(meadow.grass.size(), static_cast<std::size_t>(std::ceil(1280.0f / 11.0f)) + 1);
    for (const Seed& seed : seeds) {
      ASSERT_TRUE(std::isfinite(seed.pos.x) && std::isfinite(seed.pos.y)) << "step " << step;
      ASSERT_LT(seed.pile, 70.0f);
      // A seed that landed in this step did so without a strong gust.
      if (seed.landed != 0 && seed.ground_time == 0.0f) {
        ASSERT_LT(effect->gust().strength(), 0.3f);
      }
    }
    saw_lamb = saw_lamb || meadow.lamb.has_value();
    saw_butterfly = saw_butterfly || meadow.butterfly.has_value();
    for (const Flower& f : meadow.flowers) saw_seed_ball = saw_seed_ball || f.seed_ball;
    most_flowers = std::max(most_flowers, meadow.flowers.size());
  }
  EXPECT_TRUE(saw_lamb);
  EXPECT_TRUE(saw_butterfly);
  EXPECT_TRUE(saw_seed_ball);
  EXPECT_GT(most_flowers, 10u);
}

TEST(DandelionsEffect, SetSnowSettingsChangesNothingAndIntensityIsClamped) {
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

  a->set_intensity(3.0f);
  EXPECT_EQ(a->intensity(), 1.0f);
  a->set_intensity(-1.0f);
  EXPECT_EQ(a->intensity(), 0.0f);
  a->set_intensity(std::nanf(""));
  EXPECT_EQ(a->intensity(), 0.0f) << "a NaN keeps the last good value";
}

}  // namespace
}  // namespace nivora
