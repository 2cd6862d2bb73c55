// Pixels of the beach: the six beach shapes, and the tide pass drawing what the tide effect sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gl_fixture.h"
#include "nivora/core/effects/tide_effect.h"
#include "nivora/core/geom.h"
#include "nivora/core/stepping.h"

namespace nivora::render {
namespace {

using BeachShapes = GlTarget;

constexpr Vec2 CENTRE{128.0f, 128.0f};
constexpr float SHAPE_SIZE = 60.0f;

struct BeachCase {
  const char* name;
  Instance instance;
};

std::vector<BeachCase> beach_shapes() {
  return {
      {"shell", make_instance(shape::SHELL, CENTRE, SHAPE_SIZE, 0.0f, 37.0f)},
      {"starfish", make_instance(shape::STARFISH, CENTRE, SHAPE_SIZE, 0.0f, 12.0f)},
      {"pebble", make_instance(shape::PEBBLE, CENTRE, SHAPE_SIZE, 0.0f, 55.0f)},
      {"crab", make_instance(shape::CRAB, CENTRE, SHAPE_SIZE, 0.7f, 0.0f)},
      {"boat", make_instance(shape::BOAT, CENTRE, SHAPE_SIZE, 0.0f, 1.0f)},
      {"fish", make_instance(shape::FISH, CENTRE, SHAPE_SIZE, 1.0f, 30.0f)},
  };
}

// The pixel under a point of the shape frame (uv in −1..1, y up) of an instance at CENTRE.
Pixel at_uv(const Image& image, float u, float v, float size = SHAPE_SIZE) {
  return image.at(static_cast<int>(CENTRE.x + u * size), static_cast<int>(CENTRE.y - v * size));
}

class BeachShapeDraw : public BeachShapes {
protected:
  Image draw_instance(const Instance& instance) {
    FrameOutput frame = blank_frame();
    frame.instances.push_back(instance);
    return draw(frame);
  }
};

TEST_F(BeachShapeDraw, EachBeachShapeCoversItsQuadAndNothingOutside) {
  for (const BeachCase& c : beach_shapes()) {
    for (const float rot : {0.0f, 0.6f}) {
      Instance instance = c.instance;
      instance.rot = rot;
      const Image image = draw_instance(instance);
      // The rotated quad: a point is inside when its offset, turned back, lies within ±size.
      int inside = 0;
      int outside = 0;
      for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
          const float dx = static_cast<float>(x) + 0.5f - CENTRE.x;
          const float dy = static_cast<float>(y) + 0.5f - CENTRE.y;
          const float lx = dx * std::cos(rot) + dy * std::sin(rot);
          const float ly = -dx * std::sin(rot) + dy * std::cos(rot);
          const bool in_quad = std::fabs(lx) < SHAPE_SIZE + 0.5f && std::fabs(ly) < SHAPE_SIZE + 0.5f;
          (in_quad ? inside : outside) += image.at(x, y).a > 0 ? 1 : 0;
        }
      }
      EXPECT_GT(inside, 1500) << c.name << " rot " << rot;
      EXPECT_EQ(outside, 0) << c.name << " rot " << rot;
    }
  }
}

// Where each shape has its parts in the frame: a flipped or misplaced drawing fails here.
TEST_F(BeachShapeDraw, ShapesStandUprightInTheirFrame) {
  struct Probe {
    const char* what;
    std::size_t shape_index;
    float u, v;
    bool covered;
  };
  const Probe probes[] = {
      {"shell hinge at the bottom", 0, 0.0f, -0.78f, true},
      {"nothing above the shell's rim", 0, 0.0f, 0.92f, false},
      {"starfish arm pointing up", 1, 0.0f, 0.8f, true},
      {"gap between the lower arms", 1, 0.0f, -0.8f, false},
      {"pebble is wide", 2, 0.85f, 0.0f, true},
      {"pebble is flat", 2, 0.0f, 0.7f, false},
      {"crab body", 3, 0.0f, -0.08f, true},
      {"crab eye on a stalk", 3, 0.22f, 0.44f, true},
      {"nothing between the crab's eyes", 3, 0.0f, 0.6f, false},
      {"boat sail on top", 4, 0.0f, 0.6f, true},
      {"boat hull at the bottom", 4, 0.0f, -0.4f, true},
      {"under the boat's hull", 4, 0.0f, -0.8f, false},
      {"fish body", 5, 0.1f, 0.0f, true},
      {"fish tail behind", 5, -0.9f, 0.0f, true},
      {"nothing above the fish", 5, 0.1f, 0.6f, false},
  };
  const std::vector<BeachCase> shapes = beach_shapes();
  std::vector<Image> images;
  for (const BeachCase& c : shapes) images.push_back(draw_instance(c.instance));
  for (const Probe& p : probes) {
    const int alpha = at_uv(images[p.shape_index], p.u, p.v).a;
    if (p.covered) {
      EXPECT_GT(alpha, 240) << p.what;
    } else {
      EXPECT_EQ(alpha, 0) << p.what;
    }
  }
  // The shell's fan is not cut off by the sides of its quad.
  for (int y = 0; y < 256; ++y) {
    ASSERT_EQ(images[0].at(static_cast<int>(CENTRE.x - 0.98f * SHAPE_SIZE), y).a, 0) << y;
    ASSERT_EQ(images[0].at(static_cast<int>(CENTRE.x + 0.98f * SHAPE_SIZE), y).a, 0) << y;
  }
  // Eyes: the crab's white eye and the fish's dark eye ahead of its stripe.
  const Pixel crab_eye = at_uv(images[3], 0.22f, 0.44f);
  EXPECT_GT(std::min({crab_eye.r, crab_eye.g, crab_eye.b}), 240);
  const Pixel fish_eye = at_uv(images[5], 0.45f, 0.08f);
  EXPECT_LT(std::max({fish_eye.r, fish_eye.g, fish_eye.b}), 40);
}

TEST_F(BeachShapeDraw, FishFacesItsDirectionAndMirrorsExactly) {
  Instance fish = make_instance(shape::FISH, CENTRE, SHAPE_SIZE, 1.0f, 30.0f);
  const Image right = draw_instance(fish);
  fish.aux = -1.0f;
  const Image left = draw_instance(fish);
  int worst = 0;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const Pixel a = right.at(x, y);
      const Pixel b = left.at(255 - x, y);
      worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
    }
  }
  EXPECT_LE(worst, 1);
  // The eye leads: to the right for +1, to the left for −1; the tail trails.
  EXPECT_LT(at_uv(right, 0.45f, 0.08f).r, 40);
  EXPECT_LT(at_uv(left, -0.45f, 0.08f).r, 40);
  EXPECT_EQ(at_uv(left, -0.9f, 0.0f).a, 0) << "no tail ahead of a fish facing left";
  EXPECT_GT(at_uv(left, 0.9f, 0.0f).a, 240);
}

TEST_F(BeachShapeDraw, ShellStarfishAndPebbleTakeTheTintTheOthersKeepTheirColours) {
  for (const BeachCase& c : beach_shapes()) {
    Instance instance = c.instance;
    instance.color = {1.0f, 1.0f, 1.0f, 1.0f};
    const Image white = draw_instance(instance);
    instance.color = {0.5f, 1.0f, 1.0f, 1.0f};
    const Image tinted = draw_instance(instance);
    const bool takes_tint = c.instance.shape == shape::SHELL || c.instance.shape == shape::STARFISH ||
                            c.instance.shape == shape::PEBBLE;
    if (takes_tint) {
      // Red halves wherever the shape is opaque.
      int checked = 0;
      for (int y = 0; y < 256; y += 3) {
        for (int x = 0; x < 256; x += 3) {
          if (white.at(x, y).a < 255) continue;
          ASSERT_NEAR(tinted.at(x, y).r, white.at(x, y).r / 2.0, 1.0) << c.name << " at " << x << "," << y;
          ++checked;
        }
      }
      EXPECT_GT(checked, 100) << c.name;
    } else {
      EXPECT_EQ(tinted.max_difference(white), 0) << c.name;
    }
    // The opacity always follows color.a.
    instance.color = {1.0f, 1.0f, 1.0f, 0.5f};
    EXPECT_NEAR(draw_instance(instance).max_alpha(), 128, 1) << c.name;
  }
}

TEST_F(BeachShapeDraw, CrabWalkMovesOnlyItsLegs) {
  Instance crab = make_instance(shape::CRAB, CENTRE, SHAPE_SIZE, 0.0f);
  const Image standing = draw_instance(crab);
  crab.aux = 0.5f;
  const Image stepping = draw_instance(crab);
  int legs = 0;
  int above = 0;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const bool differs = std::abs(standing.at(x, y).a - stepping.at(x, y).a) > 8;
      // Legs end between uv.y −0.25 and −0.83; everything from the claws up stays put.
      (static_cast<float>(y) > CENTRE.y + 0.2f * SHAPE_SIZE ? legs : above) += differs ? 1 : 0;
    }
  }
  EXPECT_GT(legs, 20);
  EXPECT_EQ(above, 0);
}

TEST_F(BeachShapeDraw, BoatSailIsFoldedDarkerOnItsRightHalf) {
  const Image boat = draw_instance(make_instance(shape::BOAT, CENTRE, SHAPE_SIZE));
  const Pixel left = at_uv(boat, -0.2f, 0.3f);
  const Pixel right = at_uv(boat, 0.2f, 0.3f);
  EXPECT_EQ(left.a, 255);
  EXPECT_EQ(right.a, 255);
  EXPECT_GT(left.r - right.r, 15);
}

// --- The tide pass drawing a frame of the tide effect ---

class TidePassDraw : public BeachShapes {
protected:
  // A 256 × 256 layer with one window standing in the beach, its bottom 12 px above the layer bottom.
  void SetUp() override {
    BeachShapes::SetUp();
    scene_.width = 256;
    scene_.height = 256;
    scene_.scale = 1;
    scene_.corner_radius = 6;
    update_scene(scene_, {{150, 120, 60, 124, 1}}, false, {});
  }

  Image draw_tide(int steps) {
    auto tide = std::make_unique<TideEffect>(derive_tide_seeds(5));
    tide->set_intensity(1.0f);
    tide->reset(scene_);
    for (int i = 0; i < steps; ++i) run_step(*tide, scene_);
    frame_.clear();
    tide->render(scene_, frame_);
    fill_occluders(frame_, scene_);
    frame_.instances.clear();  // the pass alone
    state_ = tide->state();
    return draw(frame_);
  }

  Scene scene_;
  FrameOutput frame_;
  TideState state_;
};

TEST_F(TidePassDraw, SandAndWaterRiseFromTheBottomExceptUnderTheWindow) {
  const Image image = draw_tide(30);
  const int bottom_row = 255;
  // Open beach: opaque sand at the bottom, nothing above the band the grid covers.
  for (const int x : {20, 80, 240}) {
    EXPECT_EQ(image.at(x, bottom_row).a, 255) << x;
    for (int y = 0; y < 256 - 120 - 4; ++y) ASSERT_EQ(image.at(x, y).a, 0) << x << "," << y;
    // Water stands over the sand: the column's top painted pixel is above the sand top.
    const std::size_t c = state_.column_of(static_cast<float>(x));
    const float top_of_water = 256.0f - state_.water_at(c);
    const float top_of_sand = 256.0f - state_.sand[c];
    if (top_of_water < top_of_sand - 6.0f) {
      EXPECT_GT(image.at(x, static_cast<int>(top_of_water) + 3).a, 0) << "water at " << x;
      EXPECT_LT(image.at(x, static_cast<int>(top_of_water) + 3).a, 255) << "water is translucent at " << x;
    }
  }
  // Under the window's bottom edge the columns are dry: nothing drawn between it and the layer bottom.
  for (int x = 160; x <= 200; x += 10) {
    for (int y = 246; y < 256; ++y) ASSERT_EQ(image.at(x, y).a, 0) << x << "," << y;
  }
}

TEST_F(TidePassDraw, PassReadsTheGridAsTheEffectWritesIt) {
  draw_tide(10);
  // Make every column's water the same and compare the painted surface with the grid value.
  std::fill(frame_.grid.begin(), frame_.grid.begin() + frame_.grid_cols, std::uint8_t{102});  // 48 px of water
  std::fill(frame_.grid.begin() + frame_.grid_cols, frame_.grid.end(), std::uint8_t{43});     // about 20 px of sand
  frame_.occluders.resize(1);
  const Image image = draw(frame_);
  for (const int x : {10, 128, 250}) {
    EXPECT_EQ(image.at(x, 256 - 48 - 6).a, 0) << x;   // above the foam line
    EXPECT_GT(image.at(x, 256 - 48).a, 150) << x;     // the foam line on the surface
    EXPECT_EQ(image.at(x, 254).a, 255) << x;          // sand
  }
}

}  // namespace
}  // namespace nivora::render
