/*
 * Tests the ice layer of FrostEffect: a target grid set by the screen edges and the frontmost
 * windows, ice growing toward it at a fixed rate, a cursor wiping and holding a circle clear, a
 * moved window shattering the frost along its old outline into capped shards, and a closed
 * window's frost melting. Each test advances the scene with run_steps, then reads the ice, target
 * and hold grids through ice() or samples them with ice_at. The two helpers walk every cell and
 * measure its centre against a window's rounded outline.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "frost_test_support.h"
#include "nivora/core/geom.h"

namespace nivora {
namespace {

using namespace frost_test;

// Cells within five cells of a window's outline holding enough ice to shatter.
std::size_t frosted_cells_along(const FrostEffect& frost, const Rect& window, float radius) {
  const ValueGrid& ice = frost.ice().ice();
  std::size_t n = 0;
  for (std::uint32_t row = 0; row < ice.rows(); ++row)
    for (std::uint32_t col = 0; col < ice.cols(); ++col) {
      const float d = rounded_rect_distance({ice.centre_x(col), ice.centre_y(row)}, window, radius);
      // fabs counts cells on both sides of the outline; only cells above 0.35 count.
      if (std::fabs(d) < 5.0f * ice.cell() && ice.at(col, row) > 0.35f) ++n;
    }
  return n;
}

// Centre of the cell with the most ice right on a window's outline.
Vec2 most_frosted_cell_on(const FrostEffect& frost, const Rect& window, float radius) {
  const ValueGrid& ice = frost.ice().ice();
  Vec2 best;
  // Below any ice value, so the first cell within one cell of the outline wins; if none is that
  // close the default Vec2 is returned, which the caller's check on the ice there catches.
  float most = -1.0f;
  for (std::uint32_t row = 0; row < ice.rows(); ++row)
    for (std::uint32_t col = 0; col < ice.cols(); ++col) {
      const Vec2 c{ice.centre_x(col), ice.centre_y(row)};
      if (std::fabs(rounded_rect_distance(c, window, radius)) < ice.cell() && ice.at(col, row) > most) {
        most = ice.at(col, row);
        best = c;
      }
    }
  return best;
}

TEST(FrostIce, GrowsFromTheEdgesThickestInTheCornersWithoutWindows) {
  Scene scene = desktop(640, 360);
  auto frost = make_frost(scene);
  const ValueGrid& targets = frost->ice().targets();
  const std::uint32_t mid_col = targets.cols() / 2;
  const std::uint32_t mid_row = targets.rows() / 2;
  EXPECT_EQ(targets.at(mid_col, mid_row), 0.0f) << "the middle of an empty screen gets no frost";
  // Corners get the most frost, the middle of an edge less, the centre none.
  EXPECT_GT(targets.at(0, 0), targets.at(mid_col, 0)) << "corners are thicker than the middle of an edge";
  EXPECT_GT(targets.at(0, 0), 0.99f);

  run_steps(*frost, scene, seconds(20));
  EXPECT_GT(ice_at(*frost, 4, 4), 0.95f);
  EXPECT_GT(ice_at(*frost, 4, 4), ice_at(*frost, 320, 4));
  EXPECT_GT(ice_at(*frost, 320, 4), 0.3f) << "the edges frost over too";
  EXPECT_EQ(ice_at(*frost, 320, 180), 0.0f);
  // Growth never overshoots: every cell stays at or below its target.
  for (std::size_t i = 0; i < targets.size(); ++i) EXPECT_LE(frost->ice().ice()[i], targets[i] + 1e-6f);
}

TEST(FrostIce, GrowsEvenAtZeroIntensityAtTheDocumentedRate) {
  Scene scene = desktop(320, 200);
  auto frost = make_frost(scene, 7, {}, 0.0f);
  const float before = ice_at(*frost, 4, 4);
  const float target = frost->ice().targets().at(0, 0);
  ASSERT_GT(target, 0.85f);
  ASSERT_LT(before, target);
  run_steps(*frost, scene, 2);  // one growth step of 2/30 s
  // With a target of 0.9, (0.9 + 0.4) × 0.11 × 2/30 ≈ 0.0095 of growth over the two steps.
  EXPECT_NEAR(ice_at(*frost, 4, 4) - before, (target + 0.4f) * 0.11f * (2.0f / 30.0f), 1e-5f);
}

TEST(FrostIce, CursorHeldStillKeepsACircleClearUntilItLeaves) {
  Scene scene = desktop(640, 360);
  auto frost = make_frost(scene);
  run_steps(*frost, scene, seconds(20));
  const Vec2 spot{6, 6};
  // The spot must be frosted first, or the wipe check proves nothing.
  ASSERT_GT(ice_at(*frost, spot.x, spot.y), 0.5f);

  const float far_before = ice_at(*frost, 4, 300);
  place_cursor(scene, spot);
  run_steps(*frost, scene, seconds(5));
  const ValueGrid& ice = frost->ice().ice();
  const float radius = 42.0f;
  for (std::uint32_t row = 0; row < ice.rows(); ++row)
    for (std::uint32_t col = 0; col < ice.cols(); ++col) {
      const float d = std::hypot(ice.centre_x(col) - spot.x, ice.centre_y(row) - spot.y);
      // Within 0.8 × 42 ≈ 34 px the ice is almost gone; within the full 42 px each cell's hold
      // exceeds 2.
      if (d < 0.8f * radius) { EXPECT_LT(ice.at(col, row), 0.05f) << col << "," << row; }
      if (d < radius) { EXPECT_GT(frost->ice().holds().at(col, row), 2.0f) << "held clear"; }
    }
  EXPECT_GE(ice_at(*frost, 4, 300), far_before) << "frost away from the cursor is untouched";

  scene.cursor_present = false;
  run_steps(*frost, scene, seconds(10));
  // Ten seconds after the cursor leaves, the corner is back at its target exactly, as growth stops
  // there.
  EXPECT_NEAR(ice_at(*frost, 4, 4), frost->ice().targets().at(0, 0), 1e-6f) << "the wiped corner frosts over again";
}

TEST(FrostIce, ANonFiniteCursorVelocityWipesAtTheCursorLikeAStillCursor) {
  Scene scene = desktop(640, 360);
  auto still = make_frost(scene);
  run_steps(*still, scene, seconds(20));
  const Vec2 spot{6, 6};
  ASSERT_GT(ice_at(*still, spot.x, spot.y), 0.5f);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Vec2 glitches[] = {{inf, 0.0f}, {0.0f, -inf}, {nan, nan}, {inf, -inf}};

  // Each glitch gets a fresh effect and scene copy beside a reference with a still cursor; both
  // run the same 20 s from the same make_frost arguments, so after one step the ice and hold grids
  // must match bit for bit.
  for (const Vec2 velocity : glitches) {
    auto glitched = make_frost(scene);
    Scene glitched_scene = scene;
    run_steps(*glitched, glitched_scene, seconds(20));
    place_cursor(glitched_scene, spot, velocity);
    run_steps(*glitched, glitched_scene, 1);

    auto reference = make_frost(scene);
    Scene reference_scene = scene;
    run_steps(*reference, reference_scene, seconds(20));
    place_cursor(reference_scene, spot);
    run_steps(*reference, reference_scene, 1);

    const ValueGrid& ice = glitched->ice().ice();
    for (std::size_t i = 0; i < ice.size(); ++i) {
      ASSERT_EQ(ice[i], reference->ice().ice()[i]) << velocity.x << "," << velocity.y << " cell " << i;
      ASSERT_EQ(glitched->ice().holds()[i], reference->ice().holds()[i]) << i;
    }
    EXPECT_LT(ice_at(*glitched, spot.x, spot.y), 0.1f) << "the spot under the cursor is wiped";
  }
}

TEST(FrostIce, MovedWindowLeavesACleanTrailAndThrowsBoundedShards) {
  Scene scene = desktop(800, 600);
  const SceneWindow window{200, 150, 300, 200, 11};
  show_windows(scene, {window});
  SnowSettings no_icicles;
  no_icicles.icicles = false;
  // Icicles are off, so every shard here comes from shattered frost.
  auto frost = make_frost(scene, 42, no_icicles);
  run_steps(*frost, scene, seconds(30));
  ASSERT_GT(frosted_cells_along(*frost, window.rect(), scene.corner_radius), 40u)
      << "frost gathered along the window's outline";

  SceneWindow moved = window;
  moved.x += 250;
  show_windows(scene, {moved});
  // One step after the move, every cell within five cells of the old outline is zero, and between
  // one and MAX_PER_SHATTER free shards fly.
  run_steps(*frost, scene, 1);
  const ValueGrid& ice = frost->ice().ice();
  const float reach = 5.0f * ice.cell();
  for (std::uint32_t row = 0; row < ice.rows(); ++row)
    for (std::uint32_t col = 0; col < ice.cols(); ++col) {
      const float d = rounded_rect_distance({ice.centre_x(col), ice.centre_y(row)}, window.rect(), scene.corner_radius);
      if (std::fabs(d) < reach) { EXPECT_EQ(ice.at(col, row), 0.0f) << col << "," << row; }
    }
  EXPECT_GT(frost->shards().size(), 0u);
  EXPECT_LE(frost->shards().size(), IceShards::MAX_PER_SHATTER);
  for (const Shard& s : frost->shards().all()) EXPECT_EQ(s.layer, LAYER_FREE);

  // Dragging to and fro keeps shattering, but never beyond the cap.
  for (int i = 0; i < 20; ++i) {
    // A second of regrowth before each move gives frost to shatter again; the total stays within
    // MAX_SHARDS.
    run_steps(*frost, scene, seconds(1));
    moved.x = (i % 2 == 0) ? 150.0f : 400.0f;
    show_windows(scene, {moved});
    run_steps(*frost, scene, 1);
    EXPECT_LE(frost->shards().size(), MAX_SHARDS);
  }
}

TEST(FrostIce, ClosedWindowFrostMeltsTowardsTheNewTarget) {
  Scene scene = desktop(800, 600);
  show_windows(scene, {{200, 150, 300, 200, 11}});
  auto frost = make_frost(scene);
  run_steps(*frost, scene, seconds(30));
  const Vec2 probe = most_frosted_cell_on(*frost, {200, 150, 300, 200}, scene.corner_radius);
  const float before = ice_at(*frost, probe.x, probe.y);
  ASSERT_GT(before, 0.6f);

  show_windows(scene, {});
  run_steps(*frost, scene, 1);  // the quiet target timer lets the first change apply at once
  // Cells are taken as 8 px here, so probe / 8 indexes the target under the probe; closing the
  // window zeroes it.
  EXPECT_EQ(frost->ice().targets().at(static_cast<std::uint32_t>(probe.x / 8), static_cast<std::uint32_t>(probe.y / 8)), 0.0f);
  const float after_rebuild = ice_at(*frost, probe.x, probe.y);
  EXPECT_GT(after_rebuild, 0.5f) << "closing does not shatter";
  run_steps(*frost, scene, 30);
  // 30 steps are one second, and the ice falls by 0.3 in it.
  EXPECT_NEAR(after_rebuild - ice_at(*frost, probe.x, probe.y), 0.3f, 1e-4f) << "melts at 0.3 per second";
}

TEST(FrostIce, OnlyTheTwelveFrontmostWindowsCollectFrost) {
  Scene scene = desktop(1900, 400);
  std::vector<SceneWindow> windows;
  for (int i = 0; i < 14; ++i)
    windows.push_back({40.0f + 130.0f * static_cast<float>(i), 150, 60, 100, static_cast<std::uint64_t>(i + 1)});
  show_windows(scene, windows);
  auto frost = make_frost(scene);
  // Column (x + 1) / 8 lies just inside each window's left edge; row 25 spans y 200 to 208, inside
  // every window's 150 to 250.
  const auto target_left_of = [&](const SceneWindow& w) { return frost->ice().targets().at(static_cast<std::uint32_t>((w.x + 1) / 8), 25); };
  EXPECT_GT(target_left_of(windows[0]), 0.3f);
  EXPECT_GT(target_left_of(windows[11]), 0.3f);
  // Only the first twelve windows in the list get target frost; the thirteenth and fourteenth get
  // none.
  EXPECT_EQ(target_left_of(windows[12]), 0.0f);
  EXPECT_EQ(target_left_of(windows[13]), 0.0f);
}

TEST(FrostIce, WiderBandSettingRebuildsTheEdgesOnTheNextStep) {
  Scene scene = desktop(640, 360);
  auto frost = make_frost(scene);
  const float narrow = frost->ice().targets().at(1, 20);
  SnowSettings wide;
  wide.frost_band = 1.6f;
  frost->set_snow_settings(wide);
  // set_snow_settings only stores the band; the targets rebuild on the next step.
  EXPECT_EQ(frost->ice().targets().at(1, 20), narrow) << "nothing changes before the step";
  run_steps(*frost, scene, 1);
  EXPECT_GT(frost->ice().targets().at(1, 20), narrow);
}

}  // namespace
}  // namespace nivora
