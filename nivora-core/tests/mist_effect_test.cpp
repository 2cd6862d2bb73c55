// The mist effect as the application drives it: creation, output, determinism,
// bounded lists over long runs and no allocation in steady frames.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "allocation_counter.h"
#include "mist_test_support.h"
#include "nivora/core/rng.h"
#include "nivora/core/stepping.h"

namespace nivora {
namespace {

using namespace mist_test;

// Everything a frame hands the renderer, as bytes.
std::vector<std::uint8_t> frame_bytes(const FrameOutput& out) {
  std::vector<std::uint8_t> bytes(out.grid);
  const auto* inst = reinterpret_cast<const std::uint8_t*>(out.instances.data());
  bytes.insert(bytes.end(), inst, inst + out.instances.size() * sizeof(Instance));
  return bytes;
}

// A desktop where the woodland is busy: windows side by side with taller neighbours, a dock.
Scene woodland_desktop() {
  Scene scene = desktop(1280, 720);
  show_dock(scene, {300, 680, 680, 40});
  show_windows(scene, {{700, 200, 300, 300, 1}, {400, 300, 300, 200, 2}, {80, 150, 250, 260, 3}});
  return scene;
}

std::vector<std::vector<std::uint8_t>> run_frames(std::uint64_t seed, int frames) {
  Scene scene = woodland_desktop();
  auto mist = make_mist(scene, seed, 1.0f);
  mist->special();
  FrameOutput out;
  StepClock clock;
  std::vector<std::vector<std::uint8_t>> all;
  for (int f = 0; f < frames; ++f) {
    place_cursor(scene, {100.0f + 2.0f * static_cast<float>(f), 600.0f}, {60.0f, 0.0f});
    advance_frame(*mist, scene, out, clock, STEP_SECONDS);
    all.push_back(frame_bytes(out));
  }
  return all;
}

TEST(MistEffect, TheSameSeedGivesTheSameFramesAndAnotherSeedDiffers) {
  const auto a = run_frames(1234, 600);
  const auto b = run_frames(1234, 600);
  const auto c = run_frames(4321, 600);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t f = 0; f < a.size(); ++f) ASSERT_EQ(a[f], b[f]) << "frame " << f;
  EXPECT_NE(a.back(), c.back());
}

TEST(MistEffect, RenderHandsTheMistPassItsGridAndParameters) {
  Scene scene = woodland_desktop();
  auto mist = make_mist(scene, 5, 0.3f);
  FrameOutput out;
  StepClock clock;
  advance_frame(*mist, scene, out, clock, STEP_SECONDS);
  EXPECT_EQ(out.pass, PASS_MIST);
  EXPECT_FLOAT_EQ(out.params[0], 0.65f);
  EXPECT_FLOAT_EQ(out.params[1], 16.0f);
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

TEST(MistEffect, EveryListStaysWithinItsCapOverHoursOfChangingDesktop) {
  Scene scene = desktop(480, 270);
  auto mist = make_mist(scene, 99, 1.0f);
  std::uint64_t rng = 2024;
  std::vector<SceneWindow> windows;
  std::uint64_t next_id = 1;
  const int steps = seconds(3 * 3600);
  for (int i = 0; i < steps; ++i) {
    if (i % 45 == 0) {
      const float pick = next_f32(rng);
      if ((pick < 0.35f && windows.size() < 40) || windows.empty()) {
        const float w = 40.0f + 200.0f * next_f32(rng);
        const float h = 30.0f + 150.0f * next_f32(rng);
        windows.insert(windows.begin(), {next_f32(rng) * 480.0f - 40.0f, next_f32(rng) * 270.0f - 20.0f, w, h, next_id++});
      } else if (pick < 0.7f) {
        SceneWindow& moved = windows[next_index(rng, windows.size())];
        moved.x += 60.0f * next_f32(rng) - 30.0f;
        moved.y += 40.0f * next_f32(rng) - 20.0f;
      } else if (pick < 0.85f) {
        windows.erase(windows.begin() + static_cast<std::ptrdiff_t>(next_index(rng, windows.size())));
      } else {
        mist->special();
      }
      show_windows(scene, windows);
    }
    if (i % 7 == 0) place_cursor(scene, {next_f32(rng) * 480.0f, next_f32(rng) * 270.0f}, {900.0f * next_f32(rng), 0.0f});
    run_steps(*mist, scene, 1);
    ASSERT_LE(mist->webs().all().size(), Webs::MAX_WEBS) << "step " << i;
    ASSERT_LE(mist->mushrooms().size(), Mushrooms::limit(1.0f)) << "step " << i;
    ASSERT_LE(mist->spiders().all().size(), Spiders::limit(1.0f, scene.undersides.size()) + 1) << "step " << i;
    ASSERT_LE(mist->spiders().all().size(), Spiders::MAX_SPIDERS) << "step " << i;
    ASSERT_LE(mist->motes().size(), Motes::LIMIT) << "step " << i;
  }
  // The fog is still a sane field after hours.
  for (const float v : mist->fog().density().cells()) {
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
  }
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

TEST(MistEffect, SteadyFramesAllocateNothing) {
  Scene scene = woodland_desktop();
  auto mist = make_mist(scene, 11, 1.0f);
  FrameOutput out;
  out.instances.reserve(4096);
  StepClock clock;
  for (int frame = 0; frame < 900; ++frame) advance_frame(*mist, scene, out, clock, STEP_SECONDS);
  mist->special();
  ASSERT_TRUE(testing::allocation_counting_works());

  long allocations = 0;
  {
    testing::CountAllocations count;
    for (int frame = 0; frame < 300; ++frame) {
      place_cursor(scene, {200.0f + 3.0f * static_cast<float>(frame), 500.0f}, {90.0f, 0.0f});
      advance_frame(*mist, scene, out, clock, STEP_SECONDS);
    }
    allocations = count.count();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_TRUE(mist->hedgehog().hedgehog().has_value());
  EXPECT_FALSE(mist->mushrooms().all().empty());
  EXPECT_GT(out.instances.size(), 10u);
}

}  // namespace
}  // namespace nivora
