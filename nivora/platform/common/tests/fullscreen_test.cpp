// The full-screen test every platform's desktop scan is judged by.
#include "nivora/app/fullscreen.h"

#include <vector>

#include <gtest/gtest.h>

namespace nivora::app {
namespace {

struct FullscreenCase {
  const char* name;
  DesktopWindow window;
  bool covers;
};

class CoversMonitor : public testing::TestWithParam<FullscreenCase> {};

constexpr RectF64 SECOND_MONITOR{1920, 0, 2560, 1440};

TEST_P(CoversMonitor, MatchesWithinTwoPixels) {
  const std::vector<DesktopWindow> windows{{100, 100, 400, 300, 1}, GetParam().window};
  EXPECT_EQ(covers_monitor(SECOND_MONITOR, windows), GetParam().covers);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, CoversMonitor,
    testing::Values(FullscreenCase{"exact", {1920, 0, 2560, 1440, 2}, true},
                    FullscreenCase{"two_pixels_off_everywhere", {1918, 2, 2562, 1438, 2}, true},
                    FullscreenCase{"three_pixels_left", {1917, 0, 2560, 1440, 2}, false},
                    FullscreenCase{"maximised_above_taskbar", {1920, 0, 2560, 1392, 2}, false},
                    FullscreenCase{"full_screen_on_the_other_monitor", {0, 0, 1920, 1080, 2}, false}),
    [](const testing::TestParamInfo<FullscreenCase>& param_info) { return std::string(param_info.param.name); });

TEST(CoversMonitorList, EmptyListCoversNothing) {
  EXPECT_FALSE(covers_monitor(SECOND_MONITOR, {}));
  EXPECT_FALSE(has_fullscreen_window(SECOND_MONITOR, {}));
}

struct StateCase {
  const char* name;
  DesktopWindow window;
  bool hides;
};

class FullscreenState : public testing::TestWithParam<StateCase> {};

// A full-screen window whose manager leaves a gap (or whose frame extents are off)
// still hides the monitor that holds its centre, and only that one.
TEST_P(FullscreenState, CountsOnTheMonitorHoldingTheCentre) {
  const std::vector<DesktopWindow> windows{{100, 100, 400, 300, 1}, GetParam().window};
  EXPECT_EQ(has_fullscreen_window(SECOND_MONITOR, windows), GetParam().hides);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FullscreenState,
    testing::Values(StateCase{"state_with_a_gap", {1930, 10, 2500, 1400, 2, true}, true},
                    StateCase{"same_rectangle_without_state", {1930, 10, 2500, 1400, 2, false}, false},
                    StateCase{"state_centred_on_the_other_monitor", {0, 0, 1920, 1080, 2, true}, false},
                    StateCase{"centre_on_the_left_edge", {1820, 0, 200, 1440, 2, true}, true},
                    StateCase{"centre_on_the_right_edge", {4380, 0, 200, 1440, 2, true}, false},
                    StateCase{"exact_cover_without_state", {1920, 0, 2560, 1440, 2, false}, true}),
    [](const testing::TestParamInfo<StateCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace nivora::app
