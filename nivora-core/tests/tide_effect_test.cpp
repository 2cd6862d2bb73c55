// The tide effect as the application drives it: creation, determinism, bounded
// lists over long runs and steady frames without allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "allocation_counter.h"
#include "nivora/core/rng.h"
#include "nivora/core/stepping.h"
#include "tide_test_support.h"

namespace nivora {
namespace {

using namespace tide_test;

// A desktop where windows dip into the water, get dragged through it, close and
// come back, the cursor splashes along the beach and boats are sent.
class BeachDesk {
public:
  explicit BeachDesk(float width = 640, float height = 360) : scene_(desktop(width, height)) {
    show_windows(scene_, windows_at(0));
  }

  Scene& scene() { return scene_; }

  void apply(int frame, Effect& effect) {
    show_windows(scene_, windows_at(frame));
    const int t = frame % 300;
    if (t >= 120 && t < 220) {
      const float a = static_cast<float>(t) * 0.09f;
      place_cursor(scene_, {scene_.width * (0.5f + 0.4f * std::sin(a)), scene_.height - 8.0f},
                   {scene_.width * 0.4f * 0.09f * 30.0f * std::cos(a), 0.0f});
    } else if (t >= 220 && t < 250) {
      place_cursor(scene_, {scene_.width * 0.3f, scene_.height - 20.0f});
    } else {
      scene_.cursor_present = false;
    }
    if (t == 100) effect.special();
  }

private:
  std::vector<SceneWindow> windows_at(int frame) const {
    const int t = frame % 300;
    const float w = scene_.width;
    const float h = scene_.height;
    std::vector<SceneWindow> list;
    // Dragged down into the water and across, then lifted out again.
    SceneWindow dragged{0.1f * w, 0.2f * h, 0.25f * w, 0.5f * h, 1};
    if (t >= 40 && t < 110) {
      const float k = static_cast<float>(t - 40) / 70.0f;
      dragged.y += 0.28f * h * std::sin(3.14159f * k);
      dragged.x += 0.5f * w * k;
    }
    list.push_back(dragged);
    if (t < 150 || t >= 200) list.push_back({0.6f * w, 0.5f * h, 0.3f * w, 0.48f * h, 2});
    return list;
  }

  Scene scene_;
};

bool same_output(const FrameOutput& a, const FrameOutput& b) {
  return a.instances.size() == b.instances.size() &&
         std::memcmp(a.instances.data(), b.instances.data(), a.instances.size() * sizeof(Instance)) == 0 &&
         a.grid == b.grid && a.params == b.params && a.grid_cols == b.grid_cols && a.grid_rows == b.grid_rows &&
         a.pass == b.pass;
}

TEST(TideEffect, MakeEffectCreatesTheTideWithItsOwnPhase) {
  Scene scene = desktop(640, 360);
  EffectSeedState seeds{99};
  auto effect = make_effect(EffectKind::tide, seeds, 0.65f, {}, scene);
  ASSERT_EQ(effect->kind(), EffectKind::tide);
  auto* tide = dynamic_cast<TideEffect*>(effect.get());
  ASSERT_NE(tide, nullptr);
  EffectSeedState replay{99};
  const TideSeeds expected = derive_tide_seeds(replay.advance());
  EXPECT_EQ(tide->state().tide_phase, expected.phase);
  EXPECT_TRUE(effect->special());
  EXPECT_EQ(effect->particle_count(), 0u);
  effect->set_intensity(3.0f);
  EXPECT_EQ(tide->state().intensity, 1.0f);
}

TEST(TideEffect, IsDeterministicForASeedAndRenderingChangesNothing) {
  BeachDesk desk_a, desk_b, desk_c;
  EffectSeedState seeds_a{1234}, seeds_b{1234}, seeds_c{4321};
  auto a = make_effect(EffectKind::tide, seeds_a, 0.65f, {}, desk_a.scene());
  auto b = make_effect(EffectKind::tide, seeds_b, 0.65f, {}, desk_b.scene());
  auto c = make_effect(EffectKind::tide, seeds_c, 0.65f, {}, desk_c.scene());
  FrameOutput out_a, out_b, out_c, again;
  StepClock clock_a, clock_b, clock_c;
  int differing = 0;
  for (int frame = 0; frame < 600; ++frame) {
    desk_a.apply(frame, *a);
    desk_b.apply(frame, *b);
    desk_c.apply(frame, *c);
    advance_frame(*a, desk_a.scene(), out_a, clock_a, STEP_SECONDS);
    advance_frame(*b, desk_b.scene(), out_b, clock_b, STEP_SECONDS);
    advance_frame(*c, desk_c.scene(), out_c, clock_c, STEP_SECONDS);
    ASSERT_TRUE(same_output(out_a, out_b)) << "frame " << frame;
    again.clear();
    a->render(desk_a.scene(), again);
    ASSERT_TRUE(same_output(out_a, again)) << "rendering twice differs at frame " << frame;
    differing += same_output(out_a, out_c) ? 0 : 1;
  }
  EXPECT_GT(differing, 550);
  // The scripted desk did stir the sea: droplets, the boat and a surge-free beach.
  EXPECT_GT(count_shape(out_a, shape::DROPLET) + count_shape(out_a, shape::BOAT), 0);
}

TEST(TideEffect, HoursOfBusyDesktopKeepEveryListWithinItsCap) {
  Scene scene = desktop(800, 450);
  std::uint64_t rng = 2024;
  std::vector<SceneWindow> windows;
  auto tide = make_tide(scene, 5, 1.0f);
  FrameOutput out;
  StepClock clock;
  const TideState& st = tide->state();
  const std::size_t limit = st.object_limit();
  std::size_t most_droplets = 0;
  std::size_t most_objects = 0;
  int surges = 0;
  int boats = 0;
  bool was_surging = false;
  bool had_boat = false;
  const int steps = seconds(3 * 3600);
  for (int i = 0; i < steps; ++i) {
    // Every few seconds a window appears, moves (now and then into the water) or closes.
    if (i % 45 == 0) {
      const float r = next_f32(rng);
      if (windows.size() < 6 && r < 0.3f) {
        windows.push_back({next_f32(rng) * 700, next_f32(rng) * 200, 100 + next_f32(rng) * 300, 60 + next_f32(rng) * 150,
                           1000 + next_u64(rng) % 100000});
      } else if (!windows.empty() && r < 0.45f) {
        windows.erase(windows.begin() + static_cast<long>(next_index(rng, windows.size())));
      } else if (!windows.empty()) {
        SceneWindow& w = windows[next_index(rng, windows.size())];
        w.x += (next_f32(rng) - 0.5f) * 300;
        w.y = std::clamp(w.y + (next_f32(rng) - 0.5f) * 200, 0.0f, 440.0f - w.h);
      }
      show_windows(scene, windows);
    }
    if (i % 900 < 60) {
      const float a = static_cast<float>(i) * 0.2f;
      place_cursor(scene, {400 + 300 * std::sin(a), 440 - 30 * std::cos(a)}, {1800 * std::cos(a), 180 * std::sin(a)});
    } else {
      scene.cursor_present = false;
    }
    if (i % 20000 == 0) tide->special();
    advance_frame(*tide, scene, out, clock, STEP_SECONDS);

    ASSERT_LE(st.droplets.size(), MAX_TIDE_DROPLETS) << i;
    ASSERT_LE(st.unwashed_objects(), limit) << i;
    ASSERT_LE(st.objects.size(), limit + 2) << i;
    ASSERT_EQ(out.instances.size(),
              st.objects.size() + st.droplets.size() + (st.crab && st.crab->dig < 0.99f) + st.boat.has_value() +
                  st.fish.has_value())
        << i;
    ASSERT_EQ(out.grid.size(), 2 * st.columns()) << i;
    for (std::size_t c = 0; c < st.columns(); ++c) {
      ASSERT_TRUE(std::isfinite(st.wave[c]) && std::isfinite(st.wave_vel[c])) << i;
      ASSERT_GE(st.wave[c], -st.level - 0.01f) << i;
    }
    most_droplets = std::max(most_droplets, st.droplets.size());
    most_objects = std::max(most_objects, st.objects.size());
    surges += st.surge_active && !was_surging;
    was_surging = st.surge_active;
    boats += st.boat.has_value() && !had_boat;
    had_boat = st.boat.has_value();
  }
  // The run exercised what it guards: surges, boats and a busy sea.
  EXPECT_GE(surges, 3);
  EXPECT_GT(boats, 40);
  EXPECT_GT(most_droplets, 60u);
  EXPECT_GE(most_objects, limit * 8 / 10);
}

TEST(TideEffect, SteadyFramesAllocateNothing) {
  BeachDesk desk(1280, 720);
  auto tide = make_tide(desk.scene(), 11, 1.0f);
  FrameOutput out;
  out.instances.reserve(1024);
  StepClock clock;
  for (int frame = 0; frame < 600; ++frame) {
    desk.apply(frame, *tide);
    advance_frame(*tide, desk.scene(), out, clock, STEP_SECONDS);
  }
  ASSERT_TRUE(testing::allocation_counting_works());
  long allocations = 0;
  {
    testing::CountAllocations count;
    // The desk's windows are prepared outside; the frames themselves must not allocate.
    for (int frame = 600; frame < 900; ++frame) {
      place_cursor(desk.scene(), {640.0f + 400.0f * std::sin(0.1f * static_cast<float>(frame)), 712.0f},
                   {1200.0f, 0.0f});
      if (frame == 700) tide->special();
      advance_frame(*tide, desk.scene(), out, clock, STEP_SECONDS);
    }
    allocations = count.count();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(tide->state().droplets.size(), 0u);
}

}  // namespace
}  // namespace nivora
