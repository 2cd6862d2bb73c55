#include "nivora/tray/icon_image.h"

#include <gtest/gtest.h>

namespace nivora::tray {
namespace {

struct Pixel {
  int r, g, b, a;
};

Pixel at(const IconImage& image, int x, int y) {
  const std::size_t i = static_cast<std::size_t>((y * ICON_SIZE + x) * 4);
  return {image[i], image[i + 1], image[i + 2], image[i + 3]};
}

TEST(TrayIcon, SeedHeadIsWhiteOverAVioletBadgeWithTransparentCorners) {
  const IconImage image = make_icon_image();
  // The seed head's centre (16, 13.76) lies in pixel (15, 13): fully white and opaque.
  const Pixel centre = at(image, 15, 13);
  EXPECT_EQ(centre.r, 255);
  EXPECT_EQ(centre.g, 255);
  EXPECT_EQ(centre.b, 255);
  EXPECT_EQ(centre.a, 255);
  // Outside the badge's circle nothing is drawn.
  EXPECT_EQ(at(image, 0, 0).a, 0);
  EXPECT_EQ(at(image, 31, 31).a, 0);
  EXPECT_EQ(at(image, 31, 0).a, 0);
  // Outside the head's ring the badge shows: violet, bluer than it is red.
  const Pixel gap = at(image, 2, 14);
  EXPECT_EQ(gap.a, 255);
  EXPECT_LT(gap.r, 200);
  EXPECT_GT(gap.b, gap.r);
  // The stem runs down the middle below the head; the badge beside it is darker.
  const Pixel stem = at(image, 15, 26);
  const Pixel beside = at(image, 10, 26);
  EXPECT_EQ(stem.r, 255);
  EXPECT_LT(beside.r, 230);
}

TEST(TrayIcon, BadgeGetsWarmerTowardsTheBottom) {
  const IconImage image = make_icon_image();
  // Left of the stem, outside the head's ring: pure badge colour at two rows.
  const Pixel upper = at(image, 3, 16);
  const Pixel lower = at(image, 8, 28);
  EXPECT_GT(lower.r, upper.r);
  EXPECT_GT(lower.g, upper.g);
}

}  // namespace
}  // namespace nivora::tray
