// Other programs decide the windows a layer sees: their rectangles can be
// sign-extended, absurdly large, non-finite or number in the thousands, and the
// display settings can report any scale. The scene must stay exact for sane
// desktops and bounded and finite for the rest.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "nivora/core/geom.h"
#include "nivora/core/rng.h"
#include "quadratic_edges.h"

namespace nivora {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
// 0xFFFFFFFF read as a sign-extended long, and the largest positive 32-bit extent.
constexpr float SIGN_EXTENDED = 18446744073709551615.0f;
constexpr float INT32_MAX_F = 2147483647.0f;

Scene random_desktop(int count, std::uint64_t seed, bool dock) {
  Scene s;
  s.width = 1920;
  s.height = 1080;
  s.scale = 1.25f;
  std::uint64_t rng = seed;
  for (int i = 0; i < count; ++i) {
    // Whole and half pixels, some windows hanging over the layer's edges, some sharing edges.
    const float w = std::round(2.0f * (40 + 900 * next_f32(rng))) / 2.0f;
    const float h = std::round(2.0f * (30 + 600 * next_f32(rng))) / 2.0f;
    const float x = std::round(next_f32(rng) * (1920 + 200 - w)) - 100;
    const float y = next_f32(rng) < 0.2f ? 100.0f : std::round(next_f32(rng) * (1080 + 100 - h)) - 50;
    s.windows.push_back({x, y, w, h, static_cast<std::uint64_t>(i % 7 == 3 ? 1 : i + 10)});
  }
  s.dock_present = dock;
  s.dock = {300, 1040, 1200, 40};
  return s;
}

void expect_same_edges(const std::vector<EdgeSpan>& got, const std::vector<EdgeSpan>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].id, want[i].id) << what << " #" << i;
    EXPECT_EQ(got[i].x0, want[i].x0) << what << " #" << i;
    EXPECT_EQ(got[i].x1, want[i].x1) << what << " #" << i;
    EXPECT_EQ(got[i].y, want[i].y) << what << " #" << i;
  }
}

TEST(ComputeEdges, MatchesTestingEveryWindowAgainstEveryWindowInFront) {
  for (const int count : {0, 1, 2, 5, 30, 300}) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
      Scene fast = random_desktop(count, seed, seed % 2 == 0);
      Scene slow = fast;
      compute_edges(fast);
      reference::quadratic_edges(slow);
      const std::string what = std::to_string(count) + " windows, seed " + std::to_string(seed);
      expect_same_edges(fast.ledges, slow.ledges, (what + " ledges").c_str());
      expect_same_edges(fast.undersides, slow.undersides, (what + " undersides").c_str());
    }
  }
}

TEST(ComputeEdges, HostileRectanglesGiveFiniteEdgesWithinTheLayer) {
  struct Case {
    const char* name;
    SceneWindow window;
  };
  const Case cases[] = {
      {"right extent sign-extended", {100, 200, SIGN_EXTENDED, 300, 1}},
      {"right and bottom at INT32_MAX", {100, 200, INT32_MAX_F, INT32_MAX_F, 1}},
      {"far left and huge", {-INT32_MAX_F, 200, SIGN_EXTENDED, 50, 1}},
      {"negative size", {500, 300, -200, -100, 1}},
      {"zero size", {500, 300, 0, 0, 1}},
      {"not a number", {NaN, NaN, NaN, NaN, 1}},
      {"infinite", {-INF, 100, INF, INF, 1}},
      {"off the layer", {5000, 5000, 300, 300, 1}},
  };
  for (const Case& c : cases) {
    Scene s = random_desktop(20, 3, true);
    // The hostile window in front of everything and once behind.
    s.windows.insert(s.windows.begin(), c.window);
    s.windows.push_back({c.window.x, c.window.y, c.window.w, c.window.h, 2});
    compute_edges(s);
    for (const auto* list : {&s.ledges, &s.undersides}) {
      for (const EdgeSpan& e : *list) {
        ASSERT_TRUE(std::isfinite(e.x0) && std::isfinite(e.x1) && std::isfinite(e.y)) << c.name;
        EXPECT_GE(e.x0, 0.0f) << c.name;
        EXPECT_LE(e.x1, s.width) << c.name;
        EXPECT_GE(e.x1 - e.x0, 12.0f * s.scale) << c.name;
      }
    }
    EXPECT_FALSE(s.ledges.empty()) << c.name << ": the floor always remains unless covered";
  }
}

TEST(ComputeEdges, ScaleIsHeldToASaneRange) {
  struct Case {
    float given;
    float kept;
  };
  const Case cases[] = {{NaN, 1.0f},       {0.0f, MIN_LAYER_SCALE}, {-3.0f, MIN_LAYER_SCALE},
                        {1e9f, MAX_LAYER_SCALE}, {INF, MAX_LAYER_SCALE}, {-INF, MIN_LAYER_SCALE},
                        {1.5f, 1.5f}};
  for (const Case& c : cases) {
    Scene s = random_desktop(3, 1, false);
    s.scale = c.given;
    compute_edges(s);
    EXPECT_EQ(s.scale, c.kept) << "given " << c.given;
  }
  // 1e300 from a double display setting arrives as infinity.
  Scene s = random_desktop(3, 1, false);
  s.scale = static_cast<float>(1e300);
  update_scene(s, {{10, 10, 100, 100, 5}}, false, {});
  EXPECT_EQ(s.scale, MAX_LAYER_SCALE);
}

TEST(UpdateScene, ThousandsOfWindowsAreMatchedByIdWhenTheyMoveOrGo) {
  Scene s = random_desktop(2000, 9, true);
  for (std::size_t i = 0; i < s.windows.size(); ++i) s.windows[i].id = 100 + i;
  std::vector<SceneWindow> next = s.windows;
  compute_edges(s);
  next[1500].x += 40.0f;
  next.erase(next.begin() + 700);
  update_scene(s, next, true, s.dock);
  ASSERT_EQ(s.changes.size(), 2u);
  EXPECT_EQ(s.changes[0].id, 800u);
  EXPECT_EQ(s.changes[0].kind, WINDOW_GONE);
  EXPECT_EQ(s.changes[1].id, 1600u);
  EXPECT_EQ(s.changes[1].kind, WINDOW_MOVED);
  EXPECT_EQ(s.changes[1].new_rect.x, next[1499].x);
}

}  // namespace
}  // namespace nivora
