// Which windows each layer sees, where, and the dock it is handed.
#include <gtest/gtest.h>

#include "app_fixture.h"

namespace nivora::app::testing {
namespace {

class DesktopScanTest : public AppTest {
protected:
  DesktopScanTest() {
    MonitorInfo right = monitor_at("0x20002", 1920, 0, 1280, 1024);
    right.pixel_factor = 2.0;
    platform.monitor_list = {office_monitor(), right};
  }
  std::vector<std::uint64_t> ids(std::size_t layer_index) const {
    std::vector<std::uint64_t> out;
    for (const SceneWindow& w : layer(layer_index).scene.windows) out.push_back(w.id);
    return out;
  }
};

TEST_F(DesktopScanTest, EachLayerGetsTheWindowsOverlappingItsMonitorInItsOwnPixels) {
  platform.windows = {
      {1800, 100, 400, 300, 1},   // straddles both monitors
      {-50, -20, 300, 200, 2},    // reaches past the top-left corner
      {1920, 500, 100, 100, 3},   // touches monitor 1's right edge only
      {100, 1080, 400, 300, 4},   // below monitor 1, beside nothing
      {2500, 900, 300, 100, 5},   // on monitor 2
  };
  start();
  run_frames(1);
  EXPECT_EQ(ids(0), (std::vector<std::uint64_t>{1, 2})) << "front-to-back order, strict overlap";
  EXPECT_EQ(ids(1), (std::vector<std::uint64_t>{1, 3, 5}));

  const SceneWindow& straddling = layer(1).scene.windows[0];
  EXPECT_EQ(straddling.x, -240.0f) << "(1800 - 1920) x 2, not clipped";
  EXPECT_EQ(straddling.y, 200.0f);
  EXPECT_EQ(straddling.w, 800.0f);
  EXPECT_EQ(straddling.h, 600.0f);
  const SceneWindow& corner = layer(0).scene.windows[1];
  EXPECT_EQ(corner.x, -50.0f);
  EXPECT_EQ(corner.y, -20.0f);
}

TEST_F(DesktopScanTest, TheDockIsPassedAlsoWhenItIsTheFloor) {
  start();
  const Scene& scene = layer(0).scene;
  EXPECT_FALSE(scene.dock_present) << "the new layer's scene has no dock";
  run_frames(1);
  ASSERT_TRUE(scene.dock_present);
  EXPECT_EQ(scene.dock.y, scene.height) << "it lies just below the drawing area";
  EXPECT_EQ(scene.dock.h, 40.0f);
  EXPECT_FALSE(layer(1).scene.dock_present);
}

TEST_F(DesktopScanTest, AFullScreenWindowBlanksOnlyTheMonitorItCovers) {
  platform.windows = {{1919, 1, 1282, 1022, 8}, {0, 0, 1920, 1040, 9}};  // a maximised window leaves the taskbar
  start();
  run_frames(1);
  EXPECT_FALSE(layer(0).fullscreen);
  EXPECT_TRUE(layer(1).fullscreen);
}

}  // namespace
}  // namespace nivora::app::testing
