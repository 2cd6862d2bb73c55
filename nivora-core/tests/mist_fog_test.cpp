// The fog grid: its size, the shape of its targets, drift, cursor clearing and refresh pacing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "mist_test_support.h"

namespace nivora {
namespace {

using namespace mist_test;

TEST(MistFog, GridHasSixteenLogicalPixelCells) {
  struct Case {
    float width, height, scale;
    std::uint32_t cols, rows;
  };
  const Case cases[] = {{1920, 1080, 1.0f, 120, 68}, {3840, 2160, 2.0f, 120, 68}, {3840, 2160, 1.0f, 240, 135},
                        {100, 10, 1.0f, 7, 1}};
  for (const Case& c : cases) {
    const Scene scene = desktop(c.width, c.height, c.scale);
    const auto mist = make_mist(scene);
    EXPECT_EQ(mist->fog().density().cols(), c.cols) << c.width << "x" << c.height << " @" << c.scale;
    EXPECT_EQ(mist->fog().density().rows(), c.rows) << c.width << "x" << c.height << " @" << c.scale;
    EXPECT_FLOAT_EQ(mist->fog().cell(), 16.0f * c.scale);
  }
}

TEST(MistFog, WithoutWindowsTheFogIsClearAboveAThirdAndThickensTowardsTheFloor) {
  const Scene scene = desktop(1920, 1080);
  const auto mist = make_mist(scene);
  const ValueGrid& targets = mist->fog().targets();
  float previous = 0.0f;
  for (std::uint32_t r = 0; r < targets.rows(); ++r) {
    const float first = targets.at(0, r);
    for (std::uint32_t c = 1; c < targets.cols(); ++c) ASSERT_EQ(targets.at(c, r), first) << "row " << r;
    EXPECT_GE(first, previous) << "row " << r;
    if (targets.centre_y(r) < 0.35f * 1080.0f) {
      EXPECT_FLOAT_EQ(first, 0.06f) << "row " << r;
    }
    previous = first;
  }
  EXPECT_NEAR(targets.at(0, targets.rows() - 1), 0.80f, 0.001f);
  // A fresh effect starts with the fog already in place.
  EXPECT_TRUE(std::equal(targets.cells().begin(), targets.cells().end(), mist->fog().density().cells().begin()));
}

TEST(MistFog, AWindowGetsAHaloAPoolOnItsTopAndThinFogBehindIt) {
  Scene scene = desktop(1920, 1080);
  show_windows(scene, {{760, 400, 400, 300, 1}});
  const auto with = make_mist(scene);
  const auto without = make_mist(desktop(1920, 1080));

  EXPECT_NEAR(target_at(*with, 961, 393), 0.9f, 1e-6f) << "pool one cell above the top";
  EXPECT_NEAR(target_at(*with, 961, 377), 0.9f, 1e-6f) << "pool two cells above the top";
  EXPECT_LT(target_at(*with, 961, 361), 0.9f) << "the pool is two cells high";
  EXPECT_GT(target_at(*with, 745, 553), 0.6f) << "halo just outside the left edge";
  EXPECT_GT(target_at(*with, 1175, 553), 0.6f) << "halo just outside the right edge";
  EXPECT_FLOAT_EQ(target_at(*with, 655, 553), target_at(*without, 655, 553)) << "nothing six cells out";
  EXPECT_LT(target_at(*with, 961, 553), 0.5f * target_at(*without, 961, 553)) << "thin behind the window";
}

TEST(MistFog, AWindowBehindDoesNotPoolOrThinWhereTheFrontWindowCovers) {
  Scene scene = desktop(1920, 1080);
  // The front window covers the back window's top edge between x 700 and 900.
  show_windows(scene, {{700, 300, 200, 200, 1}, {600, 400, 400, 300, 2}});
  const auto mist = make_mist(scene);
  EXPECT_LT(target_at(*mist, 801, 393), 0.1f) << "under the front window, not pooled for the back one";
  EXPECT_NEAR(target_at(*mist, 951, 393), 0.9f, 1e-6f) << "the uncovered part of the top still pools";
}

TEST(MistFog, FogStaysDenseAtTheBottomAndAroundWindowsAsItDrifts) {
  Scene scene = desktop(1920, 1080);
  show_windows(scene, {{760, 400, 400, 300, 1}});
  const auto mist = make_mist(scene);
  const auto plain = make_mist(desktop(1920, 1080));
  Scene plain_scene = desktop(1920, 1080);
  run_steps(*mist, scene, seconds(20));
  run_steps(*plain, plain_scene, seconds(20));
  EXPECT_GT(density_at(*mist, 400, 1070), 5.0f * density_at(*mist, 400, 100));
  // The drift moves the fog's texture, but the fog still gathers at the window.
  EXPECT_GT(density_at(*mist, 740, 553), density_at(*plain, 740, 553) + 0.05f) << "halo left of the window";
  EXPECT_GT(density_at(*mist, 1180, 553), density_at(*plain, 1180, 553) + 0.05f) << "halo right of the window";
  EXPECT_GT(density_at(*mist, 961, 385), 2.0f * density_at(*plain, 961, 385)) << "pool on the top edge";
}

TEST(MistFog, TheCursorClearsAHoleThatFillsAgainAfterItLeaves) {
  Scene scene = desktop(1920, 1080);
  auto mist = make_mist(scene);
  const float before = density_at(*mist, 960, 900);
  place_cursor(scene, {960, 900});
  run_steps(*mist, scene, seconds(2));
  EXPECT_LT(density_at(*mist, 960, 900), 0.2f * before) << "hole under the cursor";
  EXPECT_LT(density_at(*mist, 960 + 80, 900), 0.8f * before) << "inside the 120 px radius";
  EXPECT_GT(density_at(*mist, 960 - 200, 900), 0.9f * before) << "outside the radius";

  scene.cursor_present = false;
  run_steps(*mist, scene, seconds(30));
  EXPECT_GT(density_at(*mist, 960, 900), 0.9f * target_at(*mist, 960, 900));
}

TEST(MistFog, AMovingCursorLeavesATrailAndTheFogDriftsToTheRight) {
  Scene scene = desktop(1920, 1080);
  auto mist = make_mist(scene);
  for (int i = 0; i <= seconds(1); ++i) {
    place_cursor(scene, {300.0f + 20.0f * static_cast<float>(i), 900.0f}, {600.0f, 0.0f});
    run_steps(*mist, scene, 1);
  }
  EXPECT_LT(density_at(*mist, 600, 900), 0.7f * density_at(*mist, 1500, 900)) << "trail behind the cursor";

  scene.cursor_present = false;
  const ValueGrid& d = mist->fog().density();
  const std::uint32_t row = static_cast<std::uint32_t>(900 / d.cell());
  const auto thinnest_column = [&] {
    std::uint32_t best = 0;
    for (std::uint32_t c = 0; c < d.cols(); ++c)
      if (d.at(c, row) < d.at(best, row)) best = c;
    return best;
  };
  const std::uint32_t start = thinnest_column();
  run_steps(*mist, scene, seconds(4));
  EXPECT_GT(thinnest_column(), start) << "the cleared fog moves right with the drift";
}

TEST(MistFog, ADraggedWindowRecomputesTheTargetsAtOnceThenAtMostEveryFewTenthsOfASecond) {
  Scene scene = desktop(1920, 1080);
  show_windows(scene, {{400, 400, 400, 300, 1}});
  auto mist = make_mist(scene);
  run_steps(*mist, scene, seconds(2));

  std::vector<float> last(mist->fog().targets().cells().begin(), mist->fog().targets().cells().end());
  std::vector<int> refresh_steps;
  for (int i = 0; i < seconds(1); ++i) {
    show_windows(scene, {{400.0f + 10.0f * static_cast<float>(i + 1), 400, 400, 300, 1}});
    run_steps(*mist, scene, 1);
    const auto& now = mist->fog().targets().cells();
    if (!std::equal(now.begin(), now.end(), last.begin())) {
      refresh_steps.push_back(i);
      last.assign(now.begin(), now.end());
    }
  }
  ASSERT_FALSE(refresh_steps.empty());
  EXPECT_EQ(refresh_steps.front(), 0) << "the first change after a quiet spell is taken at once";
  for (std::size_t k = 1; k < refresh_steps.size(); ++k)
    EXPECT_GE(refresh_steps[k] - refresh_steps[k - 1], 12) << "refreshes at least 0.4 s apart";
  EXPECT_GE(refresh_steps.size(), 2u) << "a long drag is still followed";

  // The last position is taken once the drag stops.
  run_steps(*mist, scene, seconds(1));
  EXPECT_FALSE(mist->targets_stale());
  EXPECT_NEAR(target_at(*mist, 400.0f + 300.0f + 200.0f, 393), 0.9f, 1e-6f);
}

// Mean density and mean target over the cells whose centres satisfy `where`.
struct Share {
  float density = 0.0f;
  float target = 0.0f;
  int cells = 0;
};

template <typename Where>
Share mean_over(const MistEffect& mist, Where where) {
  const ValueGrid& d = mist.fog().density();
  const ValueGrid& t = mist.fog().targets();
  Share s;
  for (std::uint32_t r = 0; r < d.rows(); ++r) {
    for (std::uint32_t c = 0; c < d.cols(); ++c) {
      if (!where(d.centre_x(c), d.centre_y(r))) continue;
      s.density += d.at(c, r);
      s.target += t.at(c, r);
      ++s.cells;
    }
  }
  if (s.cells > 0) {
    s.density /= static_cast<float>(s.cells);
    s.target /= static_cast<float>(s.cells);
  }
  return s;
}

// Minutes of drift with no cursor: the fog must keep the shape its targets give it.
TEST(MistFog, SteadyFogKeepsItsPoolsAndHalosAndStaysThinBehindWindows) {
  struct Case {
    const char* name;
    float width, height, scale;
    std::vector<SceneWindow> windows;
  };
  const Case cases[] = {
      {"one window in the middle", 1920, 1080, 1.0f, {{760, 400, 400, 300, 1}}},
      {"two windows, one low near the floor", 1366, 768, 1.0f, {{100, 150, 500, 300, 1}, {700, 420, 560, 300, 2}}},
      {"a 2x screen", 2560, 1440, 2.0f, {{900, 500, 1000, 700, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene = desktop(c.width, c.height, c.scale);
    show_windows(scene, c.windows);
    auto mist = make_mist(scene);
    run_steps(*mist, scene, seconds(600));
    const float cell = mist->fog().cell();

    for (const SceneWindow& w : c.windows) {
      const auto inside_any = [&](float x, float y) {
        return std::any_of(c.windows.begin(), c.windows.end(), [&](const SceneWindow& o) {
          return o.x <= x && x < o.x + o.w && o.y <= y && y < o.y + o.h;
        });
      };
      const Share pool = mean_over(*mist, [&](float x, float y) {
        return w.x < x && x < w.x + w.w && w.y - 2.0f * cell < y && y < w.y && !inside_any(x, y);
      });
      const Share halo = mean_over(*mist, [&](float x, float y) {
        const bool beside = (w.x - 2.0f * cell < x && x < w.x) || (w.x + w.w < x && x < w.x + w.w + 2.0f * cell);
        return beside && w.y + cell < y && y < w.y + w.h - cell && !inside_any(x, y);
      });
      const Share inside = mean_over(*mist, [&](float x, float y) {
        return w.x + cell < x && x < w.x + w.w - cell && w.y + cell < y && y < w.y + w.h - cell;
      });
      ASSERT_GT(pool.cells, 0);
      ASSERT_GT(halo.cells, 0);
      ASSERT_GT(inside.cells, 0);
      EXPECT_GT(pool.target, 0.85f);
      EXPECT_GE(pool.density, 0.8f * pool.target) << "window " << w.id;
      EXPECT_GT(halo.target, 0.5f);
      EXPECT_GE(halo.density, 0.8f * halo.target) << "window " << w.id;
      EXPECT_LT(inside.density, 0.08f) << "window " << w.id;
    }
    const auto& cells = mist->fog().density().cells();
    EXPECT_TRUE(std::all_of(cells.begin(), cells.end(), [](float v) { return v >= 0.0f && v <= 1.0f; }));
  }
}

// A hole the cursor cleared drifts over pools and clear air alike; the fog it
// leaves behind never goes below nothing or above full.
TEST(MistFog, DriftedHolesAndHalosKeepTheFogBetweenNothingAndFull) {
  Scene scene = desktop(1280, 720);
  show_windows(scene, {{300, 300, 400, 200, 1}});
  auto mist = make_mist(scene);
  for (int i = 0; i < seconds(20); ++i) {
    const float t = static_cast<float>(i) / 30.0f;
    place_cursor(scene, {640.0f + 500.0f * std::sin(0.7f * t), 360.0f + 300.0f * std::cos(1.1f * t)}, {900.0f, 0.0f});
    // The window jumps now and then, leaving its old halo to drift.
    if (i % seconds(3) == 0) show_windows(scene, {{300.0f + 40.0f * static_cast<float>(i % 7), 300, 400, 200, 1}});
    run_steps(*mist, scene, 1);
    const auto& cells = mist->fog().density().cells();
    ASSERT_TRUE(std::all_of(cells.begin(), cells.end(), [](float v) { return v >= 0.0f && v <= 1.0f; })) << "step " << i;
  }
}

// A broken display setting can hand the effect any scale; the fog must still size
// a grid it can walk and keep finite densities.
TEST(MistFog, AbsurdScalesGiveAUsableGrid) {
  for (const float scale : {0.0f, -3.0f, 1e-30f, 1e30f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(scale);
    Scene scene = desktop(1366, 768, scale);
    show_windows(scene, {{100, 100, 400, 300, 1}});
    FogField fog;
    fog.reset(scene);
    for (int i = 0; i < 30; ++i) {
      fog.drift(1.0f / 30.0f, 0.1f * static_cast<float>(i), 0.05f * static_cast<float>(i), 42);
      fog.relax(1.0f / 30.0f);
      fog.clear_around({300, 300}, 120.0f * scale, 1.0f / 30.0f);
    }
    const ValueGrid& d = fog.density();
    EXPECT_GE(d.cols(), 1u);
    EXPECT_LE(std::size_t{d.cols()} * d.rows(), std::size_t{1366} * 768);
    EXPECT_TRUE(std::isfinite(fog.cell()) && fog.cell() > 0.0f);
    EXPECT_TRUE(std::all_of(d.cells().begin(), d.cells().end(), [](float v) { return std::isfinite(v); }));
  }
}

}  // namespace
}  // namespace nivora
