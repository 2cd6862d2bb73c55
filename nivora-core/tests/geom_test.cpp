#include <gtest/gtest.h>

#include <cmath>

#include "nivora/core/geom.h"

namespace nivora {
namespace {

Scene layer(float w, float h, float scale = 1.0f) {
  Scene s;
  s.width = w;
  s.height = h;
  s.scale = scale;
  return s;
}

struct Edge {
  std::uint64_t id;
  float x0, x1, y;
  bool operator==(const EdgeSpan& e) const { return id == e.id && x0 == e.x0 && x1 == e.x1 && y == e.y; }
};

void expect_edges(const std::vector<EdgeSpan>& got, const std::vector<Edge>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(want[i] == got[i]) << what << " #" << i << ": got {" << got[i].id << ", " << got[i].x0 << ", "
                                   << got[i].x1 << ", " << got[i].y << "}";
}

TEST(ComputeEdges, Cases) {
  struct Case {
    const char* name;
    float scale;
    std::vector<SceneWindow> windows;
    bool dock;
    Rect dock_rect;
    std::vector<Edge> ledges;
    std::vector<Edge> undersides;
  };
  const Case cases[] = {
      {"lone window, no dock", 1.0f, {{100, 200, 300, 150, 7}}, false, {},
       {{7, 100, 400, 200}, {FLOOR_ID, 0, 1000, 800}}, {{7, 100, 400, 350}}},
      {"front window splits the ledge behind", 1.0f,
       {{150, 100, 50, 300, 1}, {100, 200, 300, 150, 2}}, false, {},
       {{1, 150, 200, 100}, {2, 100, 150, 200}, {2, 200, 400, 200}, {FLOOR_ID, 0, 1000, 800}},
       {{1, 150, 200, 400}, {2, 100, 150, 350}, {2, 200, 400, 350}}},
      {"leftover shorter than 12 x scale dropped", 2.0f,
       {{110, 100, 400, 300, 1}, {100, 200, 300, 150, 2}}, false, {},
       {{1, 110, 510, 100}, {FLOOR_ID, 0, 1000, 800}}, {{1, 110, 510, 400}}},
      {"windows at the top and the bottom edge have no ledge or underside", 1.0f,
       {{100, 0, 200, 100, 1}, {400, -20, 200, 100, 2}, {600, 500, 200, 299, 3}, {800, 500, 100, 300, 4}}, false, {},
       {{3, 600, 800, 500}, {4, 800, 900, 500}, {FLOOR_ID, 0, 1000, 800}},
       {{1, 100, 300, 100}, {2, 400, 600, 80}}},
      {"width 11 has no ledge, width 12 has", 1.0f, {{100, 300, 11, 50, 1}, {300, 300, 12, 50, 2}}, false, {},
       {{2, 300, 312, 300}, {FLOOR_ID, 0, 1000, 800}}, {{2, 300, 312, 350}}},
      {"bottom dock splits the floor and keeps its own ledge", 1.0f, {}, true, {200, 760, 600, 40},
       {{DOCK_ID, 200, 800, 760}, {FLOOR_ID, 0, 200, 800}, {FLOOR_ID, 800, 1000, 800}}, {}},
      {"a taskbar just below the drawing area leaves the whole floor", 1.0f, {}, true, {0, 800, 1000, 40},
       {{FLOOR_ID, 0, 1000, 800}}, {}},
      {"short side dock: whole floor and a dock ledge", 1.0f, {}, true, {0, 100, 60, 600},
       {{DOCK_ID, 0, 60, 100}, {FLOOR_ID, 0, 1000, 800}}, {}},
      {"full-height side dock reaches the bottom: floor starts beside it", 1.0f, {}, true, {0, 0, 60, 800},
       {{FLOOR_ID, 60, 1000, 800}}, {}},
      {"dock clips a window ledge it overlaps and an underside 4 px above it", 1.0f,
       {{100, 770, 300, 20, 1}, {500, 600, 200, 156, 2}}, true, {0, 760, 1000, 40},
       {{2, 500, 700, 600}, {DOCK_ID, 0, 1000, 760}}, {}},
      {"window top up to 4 px below an underside still covers it", 1.0f,
       {{100, 304, 300, 100, 1}, {100, 100, 300, 200, 2}, {500, 305, 300, 100, 3}, {500, 100, 300, 200, 4}},
       false, {},
       {{1, 100, 400, 304}, {2, 100, 400, 100}, {3, 500, 800, 305}, {4, 500, 800, 100}, {FLOOR_ID, 0, 1000, 800}},
       {{1, 100, 400, 404}, {3, 500, 800, 405}, {4, 500, 800, 300}}},
      {"window partly off-layer is clipped to the layer", 1.0f, {{-50, 100, 200, 100, 1}}, false, {},
       {{1, 0, 150, 100}, {FLOOR_ID, 0, 1000, 800}}, {{1, 0, 150, 200}}},
  };
  for (const Case& c : cases) {
    Scene s = layer(1000, 800, c.scale);
    s.windows = c.windows;
    s.dock_present = c.dock;
    s.dock = c.dock_rect;
    compute_edges(s);
    expect_edges(s.ledges, c.ledges, c.name);
    expect_edges(s.undersides, c.undersides, c.name);
  }
}

TEST(UpdateScene, SubPixelJitterIsIgnoredButRealMovesAreRecorded) {
  Scene s = layer(1000, 800);
  update_scene(s, {{100, 100, 300, 200, 1}, {500, 100, 300, 200, 2}}, false, {});
  ASSERT_TRUE(s.changed);
  EXPECT_TRUE(s.changes.empty());
  s.changed = false;

  update_scene(s, {{100.4f, 99.6f, 300.4f, 200, 1}, {500, 100, 300, 200, 2}}, false, {});
  EXPECT_FALSE(s.changed);
  EXPECT_EQ(s.windows[0].x, 100.0f) << "an ignored scan must not replace the list";
  EXPECT_EQ(s.motion, 0.0f);

  update_scene(s, {{100.6f, 100, 300, 200, 1}, {500, 100, 300, 200, 2}}, false, {});
  EXPECT_TRUE(s.changed);
  ASSERT_EQ(s.changes.size(), 1u);
  EXPECT_EQ(s.changes[0].id, 1u);
  EXPECT_EQ(s.changes[0].kind, WINDOW_MOVED);
  EXPECT_EQ(s.changes[0].old_rect.x, 100.0f);
  EXPECT_EQ(s.changes[0].new_rect.x, 100.6f);
  EXPECT_FLOAT_EQ(s.motion, 0.6f);
}

TEST(UpdateScene, ClosedWindowGivesOneGoneChangeAndChangesAccumulate) {
  Scene s = layer(1000, 800);
  update_scene(s, {{100, 100, 300, 200, 1}, {500, 100, 300, 200, 2}}, false, {});
  update_scene(s, {{500, 100, 300, 200, 2}}, false, {});
  update_scene(s, {{500, 150, 300, 200, 2}, {10, 10, 100, 100, 3}}, false, {});
  ASSERT_EQ(s.changes.size(), 2u);
  EXPECT_EQ(s.changes[0].id, 1u);
  EXPECT_EQ(s.changes[0].kind, WINDOW_GONE);
  EXPECT_EQ(s.changes[1].id, 2u);
  EXPECT_EQ(s.changes[1].kind, WINDOW_MOVED);
  EXPECT_EQ(s.windows.size(), 2u);
}

TEST(UpdateScene, DockChangeAloneReplacesGeometryWithoutMotion) {
  Scene s = layer(1000, 800);
  update_scene(s, {}, false, {});
  EXPECT_FALSE(s.changed) << "an empty scan of an empty scene changes nothing";
  update_scene(s, {}, true, {0, 760, 1000, 40});
  EXPECT_TRUE(s.changed);
  EXPECT_EQ(s.motion, 0.0f);
  EXPECT_EQ(s.ledges.front().id, DOCK_ID);
  s.changed = false;
  update_scene(s, {}, true, {0, 760.3f, 1000, 40});
  EXPECT_FALSE(s.changed);
}

TEST(RoundedRect, DistanceAndSurface) {
  const Rect r{100, 100, 200, 100};
  struct Case { Vec2 p; float radius; float d; };
  const Case cases[] = {
      {{200, 150}, 0, -50},  {{90, 150}, 0, 10},      {{100, 100}, 10, 10 * std::sqrt(2.0f) - 10},
      {{110, 110}, 10, -10}, {{300, 150}, 500, 0},    {{200, 90}, -5, 10},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(rounded_rect_distance(c.p, r, c.radius), c.d, 1e-4f) << c.p.x << "," << c.p.y << " r" << c.radius;

  EXPECT_FLOAT_EQ(surface_y(r, 10, 200), 100.0f);
  EXPECT_FLOAT_EQ(surface_y(r, 10, 100), 110.0f);   // the very corner sits a full radius lower
  EXPECT_NEAR(surface_y(r, 10, 105), 110.0f - std::sqrt(75.0f), 1e-4f);
  EXPECT_FLOAT_EQ(surface_y(r, 10, 295), surface_y(r, 10, 105));
  EXPECT_FLOAT_EQ(surface_y(r, 0, 100), 100.0f);
  EXPECT_FLOAT_EQ(surface_y(r, 10, 50), 110.0f) << "outside the owner the corner depth is capped";
}

}  // namespace
}  // namespace nivora
