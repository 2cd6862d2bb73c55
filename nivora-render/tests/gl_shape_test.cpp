/*
 * Draws one winter-shape instance at a time, mostly centred on the 256 × 256 target, and checks
 * the pixels the fixture's draw returns. winter_shapes and quad_bounds together predict the
 * axis-aligned quad each instance may paint, so the coverage test can require that no pixel
 * outside it has any alpha. The other tests change one instance field between draws (shape id,
 * seed, layer, rot, aux or colour) and then compare whole frames or probe single pixels.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gl_fixture.h"

namespace nivora::render {
namespace {

using GlShapes = GlTarget;

// The name only labels failure messages; each instance is drawn alone on a blank frame.
struct ShapeCase {
  const char* name;
  Instance instance;
};

Rgba snow_edges() { return {0.2f, 0.3f, 0.9f, 1.0f}; }  // top left/right, base left

// Every quad stays inside the target; the widest, the crust at size 30 and aspect 2.5, spans x
// 53..203 and y 98..158, so the frame edge cannot clip away drawing outside a quad.
std::vector<ShapeCase> winter_shapes() {
  const Vec2 c{128.0f, 128.0f};
  return {
      {"shard", make_instance(shape::SHARD, c, 40.0f, 0.0f, 0.95f, {0.8f, 0.9f, 1.0f, 1.0f})},
      {"crust", make_instance(shape::CRUST, c, 30.0f, 2.5f)},
      {"icicle", make_instance(shape::ICICLE, c, 40.0f, 0.3f, 1.0f, {0.8f, 0.9f, 1.0f, 1.0f})},
      {"flake", make_instance(shape::FLAKE, c, 20.0f)},
      {"plow", make_instance(shape::PLOW, c, 30.0f, 2.0f, 1.0f)},
      {"snow segment", make_instance(shape::SNOW_SEGMENT, c, 20.0f, 3.0f, 0.95f, snow_edges())},
      {"penguin", make_instance(shape::PENGUIN, c, 40.0f, 0.5f, 1.0f)},
      {"droplet", make_instance(shape::DROPLET, c, 20.0f, 0.0f, 0.0f, {0.5f, 0.8f, 1.0f, 1.0f})},
  };
}

// Axis-aligned bounds of the instance's quad, from the stretched shapes' aspect.
struct Bounds {
  float x0, y0, x1, y1;
};

// Half height is always size; half width is size times aux for the four stretched shapes, e.g. a
// plow of size 30 and aux 2 gives x 68..188, y 98..158. An aux of zero or less keeps the quad
// square.
Bounds quad_bounds(const Instance& i) {
  const bool stretched = i.shape == shape::CRUST || i.shape == shape::ICICLE ||
                         i.shape == shape::PLOW || i.shape == shape::SNOW_SEGMENT;
  const float half_w = i.size * (stretched && i.aux > 0.0f ? i.aux : 1.0f);
  return {i.pos.x - half_w, i.pos.y - i.size, i.pos.x + half_w, i.pos.y + i.size};
}

TEST_F(GlShapes, EachWinterShapeCoversItsQuadAndNothingOutside) {
  for (const ShapeCase& c : winter_shapes()) {
    FrameOutput frame = blank_frame();
    frame.instances.push_back(c.instance);
    const Image image = draw(frame);
    const Bounds b = quad_bounds(c.instance);
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) {
        const float cx = static_cast<float>(x) + 0.5f;
        const float cy = static_cast<float>(y) + 0.5f;
        const bool in_quad = cx > b.x0 && cx < b.x1 && cy > b.y0 && cy < b.y1;
        (in_quad ? inside : outside) += image.at(x, y).a > 0 ? 1 : 0;
      }
    }
    // More than twenty covered pixels inside shows the shape drew at all; none outside shows it
    // paints nothing beyond its quad.
    EXPECT_GT(inside, 20) << c.name;
    EXPECT_EQ(outside, 0) << c.name;
  }
}

TEST_F(GlShapes, UnknownShapeIdIsDrawnAsADroplet) {
  FrameOutput frame = blank_frame();
  frame.instances.push_back(make_instance(shape::DROPLET, {128.0f, 128.0f}, 30.0f, 0.0f, 0.0f,
                                          {0.3f, 0.6f, 0.9f, 0.8f}));
  const Image droplet = draw(frame);
  // The unknown id must reproduce the droplet frame exactly, not merely within one step.
  frame.instances[0].shape = 40;
  EXPECT_EQ(draw(frame).max_difference(droplet), 0);
}

TEST_F(GlShapes, TintedShapesArePremultipliedByTheirOpacity) {
  FrameOutput frame = blank_frame();
  frame.instances.push_back(make_instance(shape::DROPLET, {128.0f, 128.0f}, 30.0f, 0.0f, 0.0f,
                                          {0.5f, 0.8f, 1.0f, 0.8f}));
  const Pixel centre = draw(frame).at(128, 128);
  EXPECT_NEAR(centre.r, 102, 1);  // 0.5 × 0.8
  EXPECT_NEAR(centre.g, 163, 1);  // 0.8 × 0.8
  // Blue 1.0 × 0.8 and alpha 0.8 both give 0.8 × 255 = 204; the tolerance of one absorbs rounding.
  EXPECT_NEAR(centre.b, 204, 1);
  EXPECT_NEAR(centre.a, 204, 1);
}

TEST_F(GlShapes, ShapesFacingOppositeWaysAreMirrorImages) {
  const ShapeCase cases[] = {
      {"plow", make_instance(shape::PLOW, {128.0f, 128.0f}, 30.0f, 2.0f, 1.0f)},
      {"penguin", make_instance(shape::PENGUIN, {128.0f, 128.0f}, 40.0f, 0.5f, 1.0f)},
  };
  for (const ShapeCase& c : cases) {
    FrameOutput frame = blank_frame();
    frame.instances.push_back(c.instance);
    const Image right = draw(frame);
    // A negative seed turns the plow and penguin to face left; seed 0 must match the seed 1.0
    // drawing, so zero counts as facing right.
    frame.instances[0].seed = -1.0f;
    const Image left = draw(frame);
    frame.instances[0].seed = 0.0f;
    EXPECT_LE(draw(frame).max_difference(right), 1) << c.name << ": direction 0 faces right";
    int worst = 0;
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) {
        const Pixel a = right.at(x, y);
        // Column 255 - x is column x reflected about x = 128, the instance's centre line.
        const Pixel b = left.at(255 - x, y);
        worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b),
                          std::abs(a.a - b.a)});
      }
    }
    EXPECT_LE(worst, 1) << c.name;
    // This keeps the mirror check from passing for a shape that looks the same facing either way.
    EXPECT_GT(right.max_difference(left), 8) << c.name;
  }
}

// The shape frame's y points up: an icicle's base (uv.y = 1) is the top of its quad,
// and the snow segment's edge fractions count down from the quad's top.
TEST_F(GlShapes, ShapeFrameYPointsUpTheScreen) {
  FrameOutput frame = blank_frame();
  // Quad rows 88..168, half width 12.
  frame.instances.push_back(make_instance(shape::ICICLE, {128.0f, 128.0f}, 40.0f, 0.3f, 0.0f,
                                          {0.8f, 0.9f, 1.0f, 1.0f}));
  Image image = draw(frame);
  const auto covered = [&](int y) {
    int n = 0;
    for (int x = 100; x < 156; ++x) n += image.at(x, y).a > 0 ? 1 : 0;
    return n;
  };
  // Row 92 lies four rows under the quad's top edge and row 160 eight rows above its bottom.
  EXPECT_GT(covered(92), 3 * covered(160)) << "wide at the base, thin at the tip";

  // Quad rows 108..148: top edge 10 % and base 50 % down give snow on rows 112..128.
  frame.instances = {make_instance(shape::SNOW_SEGMENT, {128.0f, 128.0f}, 20.0f, 3.0f, 0.5f,
                                   {0.1f, 0.1f, 0.5f, 1.0f})};
  image = draw(frame);
  // Row 109 is above the top edge at 112, row 120 lies between the edges and row 136 is below the
  // base at 128.
  EXPECT_EQ(image.at(128, 109).a, 0);
  EXPECT_EQ(image.at(128, 120).a, 255);
  EXPECT_EQ(image.at(128, 136).a, 0);
}

TEST_F(GlShapes, SnowSegmentWithTopNotAboveItsBaseDrawsNothing) {
  FrameOutput frame = blank_frame();
  // Red and green 0.6 put the top edges below the base at 0.5, since the fractions count down from
  // the quad's top.
  frame.instances.push_back(
      make_instance(shape::SNOW_SEGMENT, {128.0f, 128.0f}, 20.0f, 3.0f, 0.5f, {0.6f, 0.6f, 0.5f, 1.0f}));
  EXPECT_TRUE(draw(frame).all_transparent());
}

TEST_F(GlShapes, StretchedShapeWithoutAspectIsSquare) {
  FrameOutput frame = blank_frame();
  // With aux -1 the half width stays 20, like the half height, so the quad is 108..148 on both
  // axes and pixel 149 on either axis is clear.
  frame.instances.push_back(make_instance(shape::CRUST, {128.0f, 128.0f}, 20.0f, -1.0f));
  const Image image = draw(frame);
  EXPECT_EQ(image.at(128, 128).a, 255);
  EXPECT_EQ(image.at(128 + 21, 128).a, 0);
  EXPECT_EQ(image.at(128, 128 + 21).a, 0);
}

TEST_F(GlShapes, LayerDecidesHowManyLeadingOccludersHideAnInstance) {
  struct Case {
    float layer;
    int hidden_by_first;  // how many of the four stacked occluders, counted from the front
    bool visible;
  };
  // Four occluders; only the one at `index` covers the instance.
  const Case cases[] = {
      {0.0f, 0, true}, {3.0f, 2, false}, {3.0f, 3, true}, {36.0f, 3, false},
  };
  for (const Case& c : cases) {
    FrameOutput frame = blank_frame();
    // The other occluders are default Rect{}; the square 100..156 covers the crust's quad
    // 118..138. Layer 0 is not hidden even by occluder 0, layer 3 is hidden by occluder 2 but not
    // by 3, and layer 36 is hidden by occluder 3.
    frame.occluders.assign(4, Rect{});
    frame.occluders[static_cast<std::size_t>(c.hidden_by_first)] = {100.0f, 100.0f, 56.0f, 56.0f};
    Instance i = make_instance(shape::CRUST, {128.0f, 128.0f}, 10.0f, 1.0f);
    i.layer = c.layer;
    frame.instances.push_back(i);
    EXPECT_EQ(draw(frame).at(128, 128).a, c.visible ? 255 : 0)
        << "layer " << c.layer << ", occluder " << c.hidden_by_first;
  }
}

TEST_F(GlShapes, QuadsAreDrawnWhateverTheSignOfTheRotation) {
  for (float rot : {0.7f, -0.7f}) {
    FrameOutput frame = blank_frame();
    Instance i = make_instance(shape::CRUST, {128.0f, 128.0f}, 20.0f, 2.0f);
    i.rot = rot;
    frame.instances.push_back(i);
    // The centre of the crust must be opaque for a rotation of 0.7 radians and for -0.7 alike.
    EXPECT_EQ(draw(frame).at(128, 128).a, 255) << rot;
  }
}

}  // namespace
}  // namespace nivora::render
