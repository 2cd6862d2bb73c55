/*
 * Draws frames through the shared headless GL renderer and checks the read-back pixels of the 256
 * × 256 target, mostly their alpha. Helper functions build one frame per full-screen pass, frost,
 * aurora, tide and mist, each with its grid and parameters, plus a frame that floods the target
 * with a droplet. The tests check the top-left origin, half-pixel centres, occluder clipping and
 * outlines, and each pass's thresholds and caps.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "gl_fixture.h"

namespace nivora::render {
namespace {

using GlPixels = GlTarget;

// A droplet far larger than the target: its flat centre gives alpha 255 everywhere.
Instance flood() { return make_instance(shape::DROPLET, {128.0f, 128.0f}, 2000.0f); }

// Sixteen by nine cells of 16 pixels, all at the same ice level.
FrameOutput frost_frame(std::uint8_t ice) {
  FrameOutput frame = blank_frame();
  frame.pass = PASS_FROST;
  frame.params[frame_param::frost::CELL] = 16.0f;
  frame.grid_cols = 16;
  frame.grid_rows = 9;
  frame.grid.assign(16 * 9, ice);
  return frame;
}

FrameOutput aurora_frame(float presence, Vec2 cursor, float speed) {
  FrameOutput frame = blank_frame();
  frame.pass = PASS_AURORA;
  frame.params[frame_param::aurora::CURSOR_X] = cursor.x;
  frame.params[frame_param::aurora::CURSOR_Y] = cursor.y;
  frame.params[frame_param::aurora::CURSOR_SPEED] = speed;
  frame.params[frame_param::aurora::CURSOR_PRESENT] = presence;
  return frame;
}

// Seventeen columns, with only the water and sand rows filled and every other row left at zero.
// With a band of 100, a byte b stands for b / 255 × 100 pixels.
FrameOutput tide_frame(std::uint8_t water, std::uint8_t sand) {
  FrameOutput frame = blank_frame();
  frame.pass = PASS_TIDE;
  frame.params[frame_param::tide::BAND] = 100.0f;
  frame.params[frame_param::tide::SPACING] = 16.0f;
  frame.grid_cols = 17;
  frame.grid_rows = tide_grid::ROWS;
  frame.grid.resize(17 * tide_grid::ROWS);
  std::fill_n(frame.grid.begin() + tide_grid::WATER_ROW * 17, 17, water);
  std::fill_n(frame.grid.begin() + tide_grid::SAND_ROW * 17, 17, sand);
  return frame;
}

// Eight by eight cells of 32 pixels cover the whole 256 × 256 target.
FrameOutput mist_frame(std::uint8_t density) {
  FrameOutput frame = blank_frame();
  frame.pass = PASS_MIST;
  frame.params[frame_param::mist::CELL] = 32.0f;
  frame.grid_cols = 8;
  frame.grid_rows = 8;
  frame.grid.assign(64, density);
  return frame;
}

FrameOutput particle_frame() {
  FrameOutput frame = blank_frame();
  frame.instances.push_back(flood());
  return frame;
}

// The first draw proves something renders, so the transparent second image shows a real clear and
// not a blank target.
TEST_F(GlPixels, EmptyFrameClearsToFullTransparency) {
  ASSERT_GT(draw(particle_frame()).max_alpha(), 0);
  EXPECT_TRUE(draw(FrameOutput{}).all_transparent());
}

// A crust of size 8 at (8, 8) covers from 0 to 16, so it is opaque at its centre and gone at y =
// 17 and in the far corners.
TEST_F(GlPixels, ParticleQuadsUseTheTopLeftOrigin) {
  FrameOutput frame = blank_frame();
  frame.instances.push_back(make_instance(shape::CRUST, {8.0f, 8.0f}, 8.0f, 1.0f));
  const Image image = draw(frame);
  EXPECT_EQ(image.at(8, 8).a, 255);
  EXPECT_EQ(image.at(8, 255 - 8).a, 0);
  EXPECT_EQ(image.at(255 - 8, 8).a, 0);
  EXPECT_EQ(image.at(8, 17).a, 0) << "the quad ends at y = 16";
}

TEST_F(GlPixels, FragmentPositionsAreTopLeftWithCentresAtHalfPixels) {
  // Right edge at x = 100.5 and bottom edge at y = 50.5: pixel 100 and row 50 sit on the outline.
  FrameOutput frame = particle_frame();
  // The occluder values are x, y, width and height: −10 + 110.5 puts the right edge at 100.5,
  // which is the centre of pixel 100, so that pixel is half covered and gets alpha 128.
  frame.occluders = {{-10.0f, -10.0f, 110.5f, 300.0f}};
  Image image = draw(frame);
  EXPECT_EQ(image.at(99, 200).a, 0);
  EXPECT_NEAR(image.at(100, 200).a, 128, 1);
  EXPECT_EQ(image.at(101, 200).a, 255);

  // In the same way, −10 + 60.5 puts the bottom edge at 50.5, on the centres of row 50.
  frame.occluders = {{-10.0f, -10.0f, 300.0f, 60.5f}};
  image = draw(frame);
  EXPECT_EQ(image.at(200, 49).a, 0);
  EXPECT_NEAR(image.at(200, 50).a, 128, 1);
  EXPECT_EQ(image.at(200, 51).a, 255);
}

TEST_F(GlPixels, InsideTheFirstOccluderEveryPassIsTransparent) {
  struct Case {
    const char* name;
    FrameOutput frame;
  };
  Case cases[] = {
      {"frost", frost_frame(255)},
      {"aurora", aurora_frame(1.0f, {30.0f, 30.0f}, 1.0f)},
      {"tide", tide_frame(200, 255)},
      {"mist", mist_frame(255)},
      {"particles", particle_frame()},
  };
  for (Case& c : cases) {
    // Columns 63 and 64 sit on the occluder's edge and are left out of both sums.
    c.frame.occluders[0] = {0.0f, 0.0f, 64.0f, 256.0f};  // a dock along the left edge
    const Image image = draw(c.frame);
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 63; ++x) inside = std::max(inside, image.at(x, y).a);
      for (int x = 65; x < 256; ++x) outside = std::max(outside, image.at(x, y).a);
    }
    EXPECT_EQ(inside, 0) << c.name;
    EXPECT_GT(outside, 0) << c.name << " drew nothing at all";
  }
}

TEST_F(GlPixels, OccluderOutlineHalvesVisibility) {
  FrameOutput frame = particle_frame();
  // The zero-size first occluder leaves room for a second with a rounded outline of radius 6.
  // Pixel 100 sits on its edge, at 100.5 as above.
  frame.occluders = {{0.0f, 0.0f, 0.0f, 0.0f}, {-10.0f, -10.0f, 110.5f, 300.0f}};
  frame.occluder_radius = 6.0f;
  EXPECT_NEAR(draw(frame).at(100, 128).a, 128, 1);
}

TEST_F(GlPixels, FrostNeverExceedsEightyFivePercentAndDrawsNothingWithoutIce) {
  const Image full = draw(frost_frame(255));
  EXPECT_GT(full.max_alpha(), 150);
  // 0.85 × 255 is 216.75, so 217 is the cap, plus one for rounding.
  EXPECT_LE(full.max_alpha(), 217 + 1);  // 0.85 × 255
  EXPECT_TRUE(draw(frost_frame(0)).all_transparent());
}

TEST_F(GlPixels, AuroraWithoutCursorPresenceHasNoRipple) {
  // A cursor far off the target with no presence is the baseline. A near cursor with presence 0
  // must match it within one step.
  const Image far = draw(aurora_frame(0.0f, {-5000.0f, -5000.0f}, 0.0f));
  const Image absent = draw(aurora_frame(0.0f, {128.0f, 40.0f}, 1.0f));
  EXPECT_LE(absent.max_difference(far), 1);
  const Image present = draw(aurora_frame(1.0f, {128.0f, 40.0f}, 1.0f));
  EXPECT_GT(present.max_difference(far), 8) << "a present cursor must ripple and boost";
}

TEST_F(GlPixels, TideColumnWithWaterBelowOneAndAHalfPixelsShowsOnlySand) {
  // With the band of 100, sand 102 is 40 px, water 3 is about 1.2 px, and water 204 is 80 px.
  const Image dry = draw(tide_frame(0, 102));       // sand 40 px
  const Image shallow = draw(tide_frame(3, 102));   // water 1.2 px
  EXPECT_LE(shallow.max_difference(dry), 1);
  EXPECT_EQ(dry.at(128, 250).a, 255) << "sand is opaque";
  EXPECT_EQ(dry.at(128, 150).a, 0) << "nothing above the sand";
  const Image wet = draw(tide_frame(204, 102));     // water 80 px
  EXPECT_GT(wet.max_difference(dry), 8);
  EXPECT_GT(wet.at(128, 200).a, 0);
}

TEST_F(GlPixels, GridRowZeroIsTheTopOfTheFrame) {
  FrameOutput frame = mist_frame(0);
  // Cells of 128 pixels split the target into a top half at density 255 and a bottom half at 0.
  frame.params[frame_param::mist::CELL] = 128.0f;
  frame.grid_cols = 1;
  frame.grid_rows = 2;
  frame.grid = {255, 0};
  const Image image = draw(frame);
  int top = 0;
  int bottom = 0;
  for (int x = 0; x < 256; ++x) {
    top = std::max(top, image.at(x, 10).a);
    bottom = std::max(bottom, image.at(x, 245).a);
  }
  EXPECT_GT(top, 50);
  EXPECT_EQ(bottom, 0);
}

TEST_F(GlPixels, MistBelowOnePercentDensityIsTransparent) {
  EXPECT_TRUE(draw(mist_frame(2)).all_transparent());  // 2/255 < 0.01
  EXPECT_GT(draw(mist_frame(255)).max_alpha(), 50);
}

}  // namespace
}  // namespace nivora::render
