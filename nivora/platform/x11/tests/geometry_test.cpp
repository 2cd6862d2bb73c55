/*
 * Checks how dock strut values become reserved screen areas, and which of them counts as a
 * monitor's taskbar. strut_areas turns one window's strut list into rectangles measured against
 * the whole screen, and taskbar_for picks one of them for a given monitor, or none. The strut
 * lists follow the window manager spec's order: left, right, top and bottom depths, then a start
 * and end pair for each edge.
 */
#include "nivora/platform/x11/geometry.h"

#include <gtest/gtest.h>

namespace nivora::platform::x11 {
namespace {

using app::RectF64;

// A failed ASSERT here returns only from this helper, so the calling loop still checks the
// remaining cases.
void expect_rect(const std::optional<RectF64>& got, const std::optional<RectF64>& want, const char* name) {
  ASSERT_EQ(got.has_value(), want.has_value()) << name;
  if (!want) return;
  EXPECT_DOUBLE_EQ(got->x, want->x) << name;
  EXPECT_DOUBLE_EQ(got->y, want->y) << name;
  EXPECT_DOUBLE_EQ(got->w, want->w) << name;
  EXPECT_DOUBLE_EQ(got->h, want->h) << name;
}

TEST(DockStruts, TaskbarOfAMonitor) {
  constexpr double W = 3840;  // two 1920 x 1080 monitors side by side
  constexpr double H = 1080;
  const RectF64 left_monitor{0, 0, 1920, 1080};
  const RectF64 right_monitor{1920, 0, 1920, 1080};
  struct Case {
    const char* name;
    std::vector<std::uint32_t> strut;
    RectF64 monitor;
    std::optional<RectF64> taskbar;
  };
  // For example, a bottom depth of 48 over x 0 to 1919 covers only the left monitor, so its
  // taskbar starts at y = 1080 - 48 = 1032.
  const std::vector<Case> cases = {
      {"bottom panel on the left monitor only", {0, 0, 0, 48, 0, 0, 0, 0, 0, 0, 0, 1919}, left_monitor,
       RectF64{0, 1032, 1920, 48}},
      {"the same panel is not the right monitor's", {0, 0, 0, 48, 0, 0, 0, 0, 0, 0, 0, 1919}, right_monitor,
       std::nullopt},
      {"a whole-edge strut spans both monitors", {0, 0, 0, 40}, right_monitor, RectF64{1920, 1040, 1920, 40}},
      {"left dock", {64, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0}, left_monitor, RectF64{0, 0, 64, 1080}},
      {"top bar", {0, 0, 28, 0, 0, 0, 0, 0, 1920, 3839, 0, 0}, right_monitor, RectF64{1920, 0, 1920, 28}},
      {"8 pixels deep is no taskbar", {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 1919}, left_monitor, std::nullopt},
      {"a malformed strut reserves nothing", {0, 0, 48}, left_monitor, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto areas = strut_areas(c.strut, W, H);
    expect_rect(taskbar_for(c.monitor, areas), c.taskbar, c.name);
  }
}

TEST(DockStruts, BottomWinsOverTopLikeTheWorkAreaRule) {
  const RectF64 monitor{0, 0, 1920, 1080};
  std::vector<RectF64> areas = strut_areas(std::vector<std::uint32_t>{0, 0, 30, 0}, 1920, 1080);
  const auto bottom = strut_areas(std::vector<std::uint32_t>{0, 0, 0, 50}, 1920, 1080);
  // The top strut comes first in the list, yet the expected result is the bottom one.
  areas.insert(areas.end(), bottom.begin(), bottom.end());
  expect_rect(taskbar_for(monitor, areas), RectF64{0, 1030, 1920, 50}, "bottom first");
}

}  // namespace
}  // namespace nivora::platform::x11
