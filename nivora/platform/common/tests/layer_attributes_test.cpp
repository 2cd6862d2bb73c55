#include "nivora/platform/layer_attributes.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace nivora::platform {
namespace {

app::MonitorInfo monitor_at(double x, double y, double w, double h) {
  app::MonitorInfo monitor;
  monitor.rect = {x, y, w, h};
  return monitor;
}

TEST(LayerWindowAttributes, CoverTheMonitorAsAnUndecoratedTopmostOverlay) {
  const app::WindowAttributes a = layer_window_attributes(monitor_at(-1280, -200, 1280, 1024));
  EXPECT_EQ(a.title, "Nivora App");
  EXPECT_EQ(a.x, -1280);
  EXPECT_EQ(a.y, -200);
  EXPECT_EQ(a.width, 1280u);
  EXPECT_EQ(a.height, 1024u);
  EXPECT_FALSE(a.decorations);
  EXPECT_FALSE(a.resizable);
  EXPECT_TRUE(a.transparent);
  EXPECT_TRUE(a.always_on_top);
  EXPECT_FALSE(a.activate);
  EXPECT_TRUE(a.visible);
}

TEST(LayerWindowAttributes, RoundFractionalRectangles) {
  const app::WindowAttributes a = layer_window_attributes(monitor_at(10.5, -3.5, 1919.4, 1079.6));
  EXPECT_EQ(a.x, 11);  // halves round away from zero
  EXPECT_EQ(a.y, -4);
  EXPECT_EQ(a.width, 1919u);
  EXPECT_EQ(a.height, 1080u);
}

TEST(LayerWindowAttributes, SaturateValuesOutsideTheirRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const app::WindowAttributes huge = layer_window_attributes(monitor_at(1e12, -1e12, 1e12, 1e30));
  EXPECT_EQ(huge.x, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(huge.y, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(huge.width, std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(huge.height, std::numeric_limits<std::uint32_t>::max());

  const app::WindowAttributes odd = layer_window_attributes(monitor_at(nan, nan, -20, nan));
  EXPECT_EQ(odd.x, 0);
  EXPECT_EQ(odd.y, 0);
  EXPECT_EQ(odd.width, 0u);
  EXPECT_EQ(odd.height, 0u);
}

}  // namespace
}  // namespace nivora::platform
