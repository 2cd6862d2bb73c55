// How a monitor becomes a layer: floor, dock, scale, corner radius, and when
// a fresh monitor list calls for new layers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fakes.h"
#include "nivora/app/layer.h"
#include "nivora/app/layer_window.h"

namespace nivora::app::testing {
namespace {

TEST(LayerRules, FloorStopsOnAFullWidthBottomTaskbarOnly) {
  struct Case {
    const char* name;
    MonitorInfo monitor;
    bool floor;
    std::uint32_t height;
  };
  const MonitorInfo plain = monitor_at("m", 0, 0, 1920, 1080);
  MonitorInfo doubled = with_taskbar(monitor_at("m", 0, 0, 1920, 1080), {0, 1040, 1920, 40});
  doubled.pixel_factor = 2.0;
  const Case cases[] = {
      {"bottom, full width", with_taskbar(plain, {0, 1040, 1920, 40}), true, 1040},
      {"bottom, 90 % wide", with_taskbar(plain, {96, 1040, 1728, 40}), true, 1040},
      {"bottom, 80 % wide", with_taskbar(plain, {192, 1040, 1536, 40}), false, 1080},
      {"ends one pixel above the bottom", with_taskbar(plain, {0, 1039, 1920, 40}), true, 1039},
      {"ends two pixels above the bottom", with_taskbar(plain, {0, 1038, 1920, 40}), false, 1080},
      {"left", with_taskbar(plain, {0, 0, 60, 1080}), false, 1080},
      {"top", with_taskbar(plain, {0, 0, 1920, 40}), false, 1080},
      {"none", plain, false, 1080},
      {"second monitor below the first", with_taskbar(monitor_at("m", 0, 1080, 1920, 1080), {0, 2120, 1920, 40}), true,
       1040},
      {"pixel factor 2", doubled, true, 2080},
      {"taskbar covering everything", with_taskbar(plain, {0, 0, 1920, 1080}), true, 1},
  };
  for (const Case& c : cases) {
    const Floor floor = floor_of(c.monitor);
    EXPECT_EQ(floor.on_taskbar, c.floor) << c.name;
    EXPECT_EQ(floor.height, c.height) << c.name;
  }
}

TEST(LayerRules, FirstSceneGetsTheTaskbarAsDockUnlessItIsTheFloor) {
  const MonitorInfo bottom = with_taskbar(monitor_at("m", 1920, 0, 1920, 1080), {1920, 1040, 1920, 40});
  Scene scene = initial_scene(bottom, floor_of(bottom), 10.0f);
  EXPECT_EQ(scene.width, 1920.0f);
  EXPECT_EQ(scene.height, 1040.0f);
  EXPECT_FALSE(scene.dock_present);
  ASSERT_FALSE(scene.ledges.empty());
  EXPECT_EQ(scene.ledges.back().id, FLOOR_ID);

  const MonitorInfo left = with_taskbar(monitor_at("m", 1920, 0, 1920, 1080), {1920, 0, 60, 1080});
  scene = initial_scene(left, floor_of(left), 10.0f);
  EXPECT_EQ(scene.height, 1080.0f);
  ASSERT_TRUE(scene.dock_present);
  EXPECT_EQ(scene.dock.x, 0.0f) << "in layer pixels";
  EXPECT_EQ(scene.dock.w, 60.0f);
  EXPECT_EQ(scene.dock.h, 1080.0f);
}

TEST(LayerRules, SceneScaleHasAFloorAndCornersFollowTheMonitorScale) {
  MonitorInfo m = monitor_at("m", 0, 0, 800, 600, 0.25);
  EXPECT_EQ(initial_scene(m, floor_of(m), 1.0f).scale, 0.5f);

  Preferences prefs;
  struct Case {
    Corners corners;
    std::optional<double> custom;
    float radius;
  };
  for (const Case& c : {Case{Corners::automatic, {}, 15.0f}, Case{Corners::small, {}, 15.0f},
                        Case{Corners::medium, {}, 24.0f}, Case{Corners::xlarge, {}, 48.0f},
                        Case{Corners::large, 4.0, 6.0f}}) {
    prefs.corners = c.corners;
    prefs.corner_radius = c.custom;
    EXPECT_FLOAT_EQ(scene_corner_radius(prefs, 10.0, 1.5), c.radius) << static_cast<int>(c.corners);
  }
  prefs.corner_radius.reset();
  prefs.corners = Corners::small;
  EXPECT_FLOAT_EQ(scene_corner_radius(prefs, 10.0, 0.25), 2.5f) << "the radius uses the unclamped scale";
}

TEST(LayerRules, PixelSizesAreRoundedAndSaturated) {
  EXPECT_EQ(whole_pixels(1919.5), 1920u);
  EXPECT_EQ(whole_pixels(-3.0), 0u);
  EXPECT_EQ(whole_pixels(std::nan("")), 0u);
  EXPECT_EQ(whole_pixels(1e12), std::numeric_limits<std::uint32_t>::max());
}

TEST(LayerRules, MonitorListsMatchUnlessGeometryScaleOrFloorChanged) {
  const MonitorInfo base = with_taskbar(monitor_at("0x1", 0, 0, 1920, 1080), {0, 1040, 1920, 40});
  struct Case {
    const char* name;
    MonitorInfo fresh;
    bool same;
  };
  MonitorInfo moved_half = base;
  moved_half.rect.x = 0.5;
  MonitorInfo moved = base;
  moved.rect.x = 0.75;
  MonitorInfo renamed = base;
  renamed.name = "0x2";
  MonitorInfo rescaled = base;
  rescaled.scale = 1.25;
  MonitorInfo taller_taskbar = with_taskbar(base, {0, 1030, 1920, 50});
  MonitorInfo top_taskbar = with_taskbar(base, {0, 0, 1920, 40});
  MonitorInfo auto_hidden = base;
  auto_hidden.taskbar_present = false;
  MonitorInfo left_taskbar = with_taskbar(monitor_at("0x1", 0, 0, 1920, 1080), {0, 0, 60, 1080});
  const Case cases[] = {
      {"identical", base, true},
      {"half a pixel off", moved_half, true},
      {"more than half a pixel off", moved, false},
      {"another monitor", renamed, false},
      {"another scale", rescaled, false},
      {"floor moves with a taller taskbar", taller_taskbar, false},
      {"taskbar to the top", top_taskbar, false},
      {"taskbar gone", auto_hidden, false},
  };
  for (const Case& c : cases) {
    const MonitorInfo fresh[] = {c.fresh};
    const MonitorInfo built[] = {base};
    EXPECT_EQ(same_monitors(fresh, built), c.same) << c.name;
  }
  const MonitorInfo two[] = {base, base};
  const MonitorInfo one[] = {base};
  EXPECT_FALSE(same_monitors(two, one)) << "a monitor was added";

  // Without a floor, a taskbar may change without new layers; only the scan notices.
  const MonitorInfo left_built[] = {left_taskbar};
  const MonitorInfo left_wider[] = {with_taskbar(left_taskbar, {0, 0, 80, 1080})};
  EXPECT_TRUE(same_monitors(left_wider, left_built));
  EXPECT_TRUE(taskbar_differs(left_wider[0], left_built[0]));
  EXPECT_FALSE(taskbar_differs(left_taskbar, left_taskbar));
}

TEST(LayerRules, LayerWindowSitsExactlyOverItsMonitor) {
  const WindowAttributes a = layer_window_attributes_for(monitor_at("m", -1920.4, 99.5, 1919.6, 1080.2));
  EXPECT_EQ(a.title, "Nivora App");
  EXPECT_EQ(a.x, -1920);
  EXPECT_EQ(a.y, 100);
  EXPECT_EQ(a.width, 1920u);
  EXPECT_EQ(a.height, 1080u);
  EXPECT_TRUE(a.transparent && a.always_on_top && a.visible);
  EXPECT_FALSE(a.decorations || a.resizable || a.activate);

  const WindowAttributes odd = layer_window_attributes_for(monitor_at("m", std::nan(""), -1e12, -5, 1e12));
  EXPECT_EQ(odd.x, 0);
  EXPECT_EQ(odd.y, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(odd.width, 0u);
  EXPECT_EQ(odd.height, std::numeric_limits<std::uint32_t>::max());
}

}  // namespace
}  // namespace nivora::app::testing
