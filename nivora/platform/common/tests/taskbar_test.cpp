#include "nivora/platform/taskbar.h"

#include <gtest/gtest.h>

namespace nivora::platform {
namespace {

struct TaskbarCase {
  const char* name;
  PixelRect monitor;
  PixelRect work;
  std::optional<app::RectF64> taskbar;
};

class TaskbarFromWorkArea : public testing::TestWithParam<TaskbarCase> {};

TEST_P(TaskbarFromWorkArea, FindsTheSideAndSpan) {
  const TaskbarCase& c = GetParam();
  const std::optional<app::RectF64> found = taskbar_from_work_area(c.monitor, c.work);
  ASSERT_EQ(found.has_value(), c.taskbar.has_value());
  if (!found) return;
  EXPECT_EQ(found->x, c.taskbar->x);
  EXPECT_EQ(found->y, c.taskbar->y);
  EXPECT_EQ(found->w, c.taskbar->w);
  EXPECT_EQ(found->h, c.taskbar->h);
}

constexpr PixelRect FULL_HD{0, 0, 1920, 1080};
// A second monitor left of and above the primary: negative desktop coordinates.
constexpr PixelRect LEFT_MONITOR{-1280, -200, 0, 824};

INSTANTIATE_TEST_SUITE_P(
    Sides, TaskbarFromWorkArea,
    testing::Values(
        TaskbarCase{"bottom", FULL_HD, {0, 0, 1920, 1032}, app::RectF64{0, 1032, 1920, 48}},
        TaskbarCase{"left", FULL_HD, {62, 0, 1920, 1080}, app::RectF64{0, 0, 62, 1080}},
        TaskbarCase{"right", FULL_HD, {0, 0, 1858, 1080}, app::RectF64{1858, 0, 62, 1080}},
        TaskbarCase{"top", FULL_HD, {0, 40, 1920, 1080}, app::RectF64{0, 0, 1920, 40}},
        TaskbarCase{"none", FULL_HD, FULL_HD, std::nullopt},
        // Eight pixels is a border, not a taskbar; nine is.
        TaskbarCase{"gap_of_eight", FULL_HD, {0, 0, 1920, 1072}, std::nullopt},
        TaskbarCase{"gap_of_nine", FULL_HD, {0, 0, 1920, 1071}, app::RectF64{0, 1071, 1920, 9}},
        // Bottom wins over every other side, left over right, right over top.
        TaskbarCase{"bottom_before_left", FULL_HD, {60, 0, 1920, 1030}, app::RectF64{0, 1030, 1920, 50}},
        TaskbarCase{"left_before_right", FULL_HD, {60, 0, 1860, 1080}, app::RectF64{0, 0, 60, 1080}},
        TaskbarCase{"right_before_top", FULL_HD, {0, 30, 1860, 1080}, app::RectF64{1860, 0, 60, 1080}},
        TaskbarCase{"offset_monitor_bottom", LEFT_MONITOR, {-1280, -200, 0, 784},
                    app::RectF64{-1280, 784, 1280, 40}},
        TaskbarCase{"offset_monitor_left", LEFT_MONITOR, {-1230, -200, 0, 824},
                    app::RectF64{-1280, -200, 50, 1024}},
        // A monitor whose work area could not be read reports none rather than a
        // taskbar covering the whole screen.
        TaskbarCase{"empty_work_area", FULL_HD, {0, 0, 0, 0}, std::nullopt}),
    [](const testing::TestParamInfo<TaskbarCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace nivora::platform
