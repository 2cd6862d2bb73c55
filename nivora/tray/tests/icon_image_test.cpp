#include "nivora/tray/icon_image.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nivora::tray {
namespace {

struct Pixel {
  int r, g, b, a;
};

// The pixel under a point given in 32nds of the icon's side, so that every size is
// checked at the same spots of the drawing.
Pixel at(const IconPicture& icon, double x32, double y32) {
  const int x = static_cast<int>(x32 * icon.size / 32.0);
  const int y = static_cast<int>(y32 * icon.size / 32.0);
  const std::size_t i = (static_cast<std::size_t>(y) * icon.size + x) * 4;
  return {icon.rgba[i], icon.rgba[i + 1], icon.rgba[i + 2], icon.rgba[i + 3]};
}

class IconAtEverySize : public testing::TestWithParam<int> {};

TEST_P(IconAtEverySize, SeedHeadIsWhiteOverAVioletBadgeWithTransparentCorners) {
  const IconPicture icon = draw_icon(GetParam());
  ASSERT_EQ(icon.size, GetParam());
  ASSERT_EQ(icon.rgba.size(), static_cast<std::size_t>(icon.size * icon.size * 4));
  // The head's centre: white and opaque.
  const Pixel centre = at(icon, 16.2, 14.0);
  EXPECT_EQ(centre.r, 255);
  EXPECT_EQ(centre.g, 255);
  EXPECT_EQ(centre.b, 255);
  EXPECT_EQ(centre.a, 255);
  // Outside the badge's circle nothing is drawn.
  EXPECT_EQ(at(icon, 0, 0).a, 0);
  EXPECT_EQ(at(icon, 31.9, 31.9).a, 0);
  EXPECT_EQ(at(icon, 31.9, 0).a, 0);
  // Left of the head's ring the badge shows: opaque violet, bluer than it is red.
  const Pixel gap = at(icon, 2.5, 18.5);
  EXPECT_EQ(gap.a, 255);
  EXPECT_LT(gap.r, 200);
  EXPECT_GT(gap.b, gap.r);
  // The stem runs down the middle below the head; the badge beside it is darker.
  const Pixel stem = at(icon, 16.0, 26.0);
  const Pixel beside = at(icon, 10.0, 26.0);
  EXPECT_EQ(stem.r, 255);
  EXPECT_LT(beside.r, 230);
  // The badge gets warmer towards the bottom.
  const Pixel upper = at(icon, 3.0, 16.5);
  const Pixel lower = at(icon, 8.0, 28.5);
  EXPECT_GT(lower.r, upper.r);
  EXPECT_GT(lower.g, upper.g);
}

// A picture drawn small and enlarged has edges several pixels wide; drawn at its own
// size, every edge goes from one colour to the other within about a pixel.
TEST_P(IconAtEverySize, EdgesAreAboutOnePixelWide) {
  const IconPicture icon = draw_icon(GetParam());
  const auto index = [&](int x, int y) { return (static_cast<std::size_t>(y) * icon.size + x) * 4; };
  // Across the badge's left edge, on the middle row: alpha between none and full.
  const int middle = icon.size / 2;
  int partial_alpha = 0;
  for (int x = 0; x < icon.size / 4; ++x) {
    const int a = icon.rgba[index(x, middle) + 3];
    if (a > 0 && a < 255) ++partial_alpha;
  }
  EXPECT_LE(partial_alpha, 2);
  // Across the stem, low in the badge: red between the badge's and white.
  const int row = static_cast<int>(std::lround(28.0 * icon.size / 32.0));
  int partial_red = 0;
  const int badge_red = icon.rgba[index(icon.size / 4, row)];
  for (int x = icon.size / 4; x < 3 * icon.size / 4; ++x) {
    const int r = icon.rgba[index(x, row)];
    if (r > badge_red + 8 && r < 247) ++partial_red;
  }
  EXPECT_LE(partial_red, 2);
}

INSTANTIATE_TEST_SUITE_P(Sizes, IconAtEverySize, testing::Values(16, 22, 32, 48, 64, 128, 256));

TEST(TrayIcon, SizesOutsideTheRangeAreClampedRatherThanDrawnEmptyOrHuge) {
  EXPECT_EQ(draw_icon(0).size, MIN_ICON_SIZE);
  EXPECT_EQ(draw_icon(-5).rgba.size(), 4u);
  EXPECT_EQ(draw_icon(1 << 20).size, MAX_ICON_SIZE);
}

}  // namespace
}  // namespace nivora::tray
