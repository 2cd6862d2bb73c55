// Pixel tests of the woodland shapes: spider web, mushroom, hedgehog and spider.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "gl_fixture.h"

namespace nivora::render {
namespace {

class WoodlandShapes : public GlTarget {
protected:
  Image draw_one(const Instance& i) {
    FrameOutput frame = blank_frame();
    frame.instances.push_back(i);
    return draw(frame);
  }
};

constexpr Vec2 CENTRE{128.0f, 128.0f};
constexpr float HALF = 40.0f;  // quads span 88..168 in both directions

// A web with its corner on the right (r) and/or the bottom (g) side, torn by `tear`.
Instance web(float progress, bool right, bool bottom, float tear = 0.0f) {
  return make_instance(shape::WEB, CENTRE, HALF, progress, 37.0f,
                       {right ? 1.0f : 0.0f, bottom ? 1.0f : 0.0f, tear, 0.9f});
}

// Covered pixels in the square [x0, x1) × [y0, y1).
int covered(const Image& image, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += image.at(x, y).a > 0 ? 1 : 0;
  return n;
}

TEST_F(WoodlandShapes, EachShapeCoversItsQuadAndNothingOutside) {
  struct Case {
    const char* name;
    Instance instance;
  };
  const Case cases[] = {
      {"woven web", web(1.0f, false, false)},
      {"web in the bottom right corner", web(1.0f, true, true)},
      {"red mushroom", make_instance(shape::MUSHROOM, CENTRE, HALF, 0.0f, 1.0f)},
      {"brown mushroom", make_instance(shape::MUSHROOM, CENTRE, HALF, 0.0f, 2.0f)},
      {"hedgehog", make_instance(shape::HEDGEHOG, CENTRE, HALF, 0.7f, 1.0f)},
      {"hedgehog facing left", make_instance(shape::HEDGEHOG, CENTRE, HALF, 0.7f, -1.0f)},
      {"spider", make_instance(shape::SPIDER, CENTRE, HALF)},
  };
  for (const Case& c : cases) {
    const Image image = draw_one(c.instance);
    const int inside = covered(image, 88, 88, 168, 168);
    int all = 0;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) all += image.at(x, y).a > 0 ? 1 : 0;
    EXPECT_GT(inside, 200) << c.name;
    EXPECT_EQ(all - inside, 0) << c.name << " drew outside its quad";
  }
}

TEST_F(WoodlandShapes, TheWebHangsInTheCornerItsColourNames) {
  struct Case {
    bool right, bottom;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    const Image image = draw_one(web(0.45f, c.right, c.bottom));
    // The quad's 40-pixel quarters: the one at the named corner and the one diagonally opposite.
    const int cx = c.right ? 128 : 88;
    const int cy = c.bottom ? 128 : 88;
    const int ox = c.right ? 88 : 128;
    const int oy = c.bottom ? 88 : 128;
    const int near = covered(image, cx, cy, cx + 40, cy + 40);
    const int far = covered(image, ox, oy, ox + 40, oy + 40);
    EXPECT_GT(near, 4 * std::max(far, 1)) << "right " << c.right << ", bottom " << c.bottom;
  }
}

TEST_F(WoodlandShapes, AWebGrowsFromRadialThreadsToRingsAndTornThreadsStayShort) {
  EXPECT_TRUE(draw_one(web(0.0f, true, true)).all_transparent()) << "nothing woven yet";

  // Torn radial threads of an unwoven web reach 0.3 of the quad (24 px) from the corner at (168, 168).
  const Image torn = draw_one(web(0.0f, true, true, 1.0f));
  EXPECT_GT(torn.max_alpha(), 0);
  for (int y = 88; y < 168; ++y) {
    for (int x = 88; x < 168; ++x) {
      const float dx = 168.0f - (static_cast<float>(x) + 0.5f);
      const float dy = 168.0f - (static_cast<float>(y) + 0.5f);
      if (dx * dx + dy * dy > 27.0f * 27.0f) {
        ASSERT_EQ(torn.at(x, y).a, 0) << x << ", " << y;
      }
    }
  }

  // Progress 0.4 has only radial and anchor threads; 0.5 adds the first two rings.
  const Image radial = draw_one(web(0.4f, true, true));
  const Image ringed = draw_one(web(0.5f, true, true));
  EXPECT_GT(covered(ringed, 88, 88, 168, 168), covered(radial, 88, 88, 168, 168) + 20);
  const Image whole = draw_one(web(1.0f, true, true));
  EXPECT_GT(covered(whole, 88, 88, 168, 168), covered(ringed, 88, 88, 168, 168) + 100);
  // Tearing takes rings and threads away.
  EXPECT_LT(covered(draw_one(web(1.0f, true, true, 0.8f)), 88, 88, 168, 168),
            covered(whole, 88, 88, 168, 168));
}

TEST_F(WoodlandShapes, MushroomCapIsOnTopAndItsColourFollowsTheSeed) {
  const Image red = draw_one(make_instance(shape::MUSHROOM, CENTRE, HALF, 0.0f, 1.0f));
  const Image brown = draw_one(make_instance(shape::MUSHROOM, CENTRE, HALF, 0.0f, 2.0f));
  // Cap centre 0.3 above the middle of the quad (away from the spots), stem 0.6 below it.
  const Pixel red_cap = red.at(128, 128 - 12);
  const Pixel brown_cap = brown.at(128, 128 - 12);
  const Pixel stem = red.at(128, 128 + 24);
  EXPECT_EQ(red_cap.a, 255);
  EXPECT_GT(red_cap.r, 2 * red_cap.g) << "red cap";
  EXPECT_GT(brown_cap.g, red_cap.g + 40) << "brown cap";
  EXPECT_EQ(stem.a, 255);
  EXPECT_GT(stem.b, 180) << "pale stem";
  EXPECT_EQ(red.at(100, 160).a, 0) << "no cap beside the stem";
}

TEST_F(WoodlandShapes, TheHedgehogFacesItsDirectionAndMirrorsExactly) {
  Instance right = make_instance(shape::HEDGEHOG, CENTRE, HALF, 0.7f, 1.0f);
  Instance left = right;
  left.seed = -1.0f;
  const Image r = draw_one(right);
  const Image l = draw_one(left);
  int worst = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const Pixel a = r.at(x, y);
      const Pixel b = l.at(255 - x, y);
      worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
    }
  EXPECT_LE(worst, 1);
  EXPECT_GT(r.max_difference(l), 8);
  // The dark nose sits at the front: uv (0.92, -0.3).
  const Pixel nose = r.at(128 + 36, 128 + 12);
  EXPECT_EQ(nose.a, 255);
  EXPECT_LT(nose.r, 80);
  EXPECT_EQ(r.at(128 - 36, 128 + 12).a, 255) << "spiny back at the rear";
  EXPECT_GT(r.at(128 - 36, 128 + 12).r, 80);
}

// The effect stands the hedgehog on the floor at 0.9 of its half size below the
// centre: its feet show between the body and that line and step as it walks.
TEST_F(WoodlandShapes, TheHedgehogsFeetShowBelowItsBodyAndStepAsItWalks) {
  const int floor_y = static_cast<int>(CENTRE.y + 0.9f * HALF);  // 164
  const int body_bottom = static_cast<int>(CENTRE.y + 0.73f * HALF) + 1;
  const auto feet = [&](const Image& image) {
    int dark = 0;
    for (int y = body_bottom; y < floor_y; ++y)
      for (int x = 0; x < 256; ++x) {
        const Pixel p = image.at(x, y);
        dark += p.a > 200 && p.r < 90 ? 1 : 0;
      }
    return dark;
  };
  const Image standing = draw_one(make_instance(shape::HEDGEHOG, CENTRE, HALF, 0.0f, 1.0f));
  const Image stepping = draw_one(make_instance(shape::HEDGEHOG, CENTRE, HALF, 0.5f, 1.0f));
  EXPECT_GT(feet(standing), 30) << "dark feet below the body";
  EXPECT_GT(feet(stepping), 30);
  int moved = 0;
  for (int y = body_bottom; y < floor_y; ++y)
    for (int x = 0; x < 256; ++x) moved += standing.at(x, y).a != stepping.at(x, y).a ? 1 : 0;
  EXPECT_GT(moved, 20) << "the feet move with the walk";
  EXPECT_EQ(covered(standing, 0, floor_y + 2, 256, 256), 0) << "nothing below the floor line";
  EXPECT_EQ(covered(stepping, 0, floor_y + 2, 256, 256), 0);
}

TEST_F(WoodlandShapes, TheSpiderIsDarkWithTwoEyesAndEightLegs) {
  const Image image = draw_one(make_instance(shape::SPIDER, CENTRE, HALF));
  const Pixel body = image.at(128, 128 + 12);
  EXPECT_EQ(body.a, 255);
  EXPECT_LT(body.r, 60);
  // White eyes around uv (±0.16, 0.05), one on each side.
  const auto brightest = [&](int x0, int x1) {
    int best = 0;
    for (int y = 118; y < 130; ++y)
      for (int x = x0; x < x1; ++x) best = std::max(best, image.at(x, y).r);
    return best;
  };
  EXPECT_GT(brightest(114, 128), 230);
  EXPECT_GT(brightest(128, 142), 230);
  // Legs reach out to both sides beyond the body.
  EXPECT_GT(covered(image, 88, 88, 106, 168), 40);
  EXPECT_GT(covered(image, 150, 88, 168, 168), 40);
}

}  // namespace
}  // namespace nivora::render
