// Pixel tests of the meadow shapes: seed, flower, butterfly, lamb.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gl_fixture.h"

namespace nivora::render {
namespace {

using MeadowShapes = GlTarget;

constexpr Vec2 CENTRE{128.0f, 128.0f};
constexpr float QUAD = 40.0f;  // half size of every test quad
constexpr Rgba SEED_TINT{1.0f, 0.985f, 0.95f, 1.0f};

Instance flower(float seed, float state, float sway = 0.0f) {
  return make_instance(shape::FLOWER, CENTRE, QUAD, state, seed, {sway, 0.0f, 0.0f, 1.0f});
}

// The pixel at a point of the shape frame (uv from -1 to 1, y up).
Pixel at_uv(const Image& image, float u, float v) {
  return image.at(static_cast<int>(CENTRE.x + u * QUAD), static_cast<int>(CENTRE.y - v * QUAD));
}


struct Case {
  const char* name;
  Instance instance;
};

std::vector<Case> meadow_shapes() {
  return {
      {"seed", make_instance(shape::SEED, CENTRE, QUAD, 0.0f, 37.0f, SEED_TINT)},
      {"daisy", flower(30.0f, 1.0f)},
      {"tulip", flower(150.0f, 0.7f, 0.4f)},
      {"clover", flower(250.0f, 0.5f)},
      {"dandelion", flower(320.0f, 1.0f, -0.5f)},
      {"seed ball", flower(320.0f, 2.0f)},
      {"grass tuft", flower(412.0f, 1.0f, 0.15f)},
      {"butterfly", make_instance(shape::BUTTERFLY, CENTRE, QUAD, 0.3f, 12.0f)},
      {"lamb walking", make_instance(shape::LAMB, CENTRE, QUAD, 2.0f, 1.0f)},
      {"lamb grazing", make_instance(shape::LAMB, CENTRE, QUAD, -1.5f, -1.0f)},
  };
}

TEST_F(MeadowShapes, EachShapeCoversItsQuadAndNothingOutsideEvenWhenTurned) {
  for (float rot : {0.0f, 0.5f}) {
    for (const Case& c : meadow_shapes()) {
      FrameOutput frame = blank_frame();
      Instance i = c.instance;
      i.rot = rot;
      frame.instances.push_back(i);
      const Image image = draw(frame);
      int inside = 0;
      int outside = 0;
      const float cr = std::cos(rot);
      const float sr = std::sin(rot);
      for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
          // Into the quad's own frame: undo the rotation about its centre.
          const float dx = static_cast<float>(x) + 0.5f - CENTRE.x;
          const float dy = static_cast<float>(y) + 0.5f - CENTRE.y;
          const float lx = dx * cr + dy * sr;
          const float ly = -dx * sr + dy * cr;
          const bool in_quad = std::abs(lx) < QUAD + 0.5f && std::abs(ly) < QUAD + 0.5f;
          (in_quad ? inside : outside) += image.at(x, y).a > 0 ? 1 : 0;
        }
      }
      EXPECT_GT(inside, 60) << c.name << " turned " << rot;
      EXPECT_EQ(outside, 0) << c.name << " turned " << rot;
    }
  }
}

TEST_F(MeadowShapes, MeadowShapesAreNotDrawnAsDroplets) {
  for (const Case& c : meadow_shapes()) {
    FrameOutput frame = blank_frame();
    frame.instances.push_back(c.instance);
    const Image shaped = draw(frame);
    frame.instances[0].shape = shape::DROPLET;
    EXPECT_GT(shaped.max_difference(draw(frame)), 40) << c.name;
  }
}

TEST_F(MeadowShapes, TheLambFacesItsDirectionAndMirrorsExactly) {
  for (float phase : {2.0f, -1.0f}) {
    FrameOutput frame = blank_frame();
    frame.instances.push_back(make_instance(shape::LAMB, CENTRE, QUAD, phase, 1.0f));
    const Image right = draw(frame);
    frame.instances[0].seed = -1.0f;
    const Image left = draw(frame);
    frame.instances[0].seed = 0.0f;
    EXPECT_LE(draw(frame).max_difference(right), 1) << "direction 0 faces right";
    int worst = 0;
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) {
        const Pixel a = right.at(x, y);
        const Pixel b = left.at(255 - x, y);
        worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
      }
    }
    EXPECT_LE(worst, 1) << "phase " << phase;
    // The dark head is ahead: at +x facing right.
    const float head_x = phase < 0.0f ? 0.68f : 0.62f;
    const float head_y = phase < 0.0f ? -0.32f : 0.12f;
    const Pixel face = at_uv(right, head_x, head_y - 0.1f);
    EXPECT_EQ(face.a, 255);
    EXPECT_LT(face.r, 120) << "dark face";
    EXPECT_GT(at_uv(right, -0.5f, -0.1f).r, 200) << "wool behind";
  }
}

TEST_F(MeadowShapes, AGrazingLambHasItsHeadDownAndItsLegsStill) {
  FrameOutput frame = blank_frame();
  frame.instances.push_back(make_instance(shape::LAMB, CENTRE, QUAD, -1.0f, 1.0f));
  const Image grazing = draw(frame);
  EXPECT_LT(at_uv(grazing, 0.68f, -0.38f).r, 120) << "head down at (0.68, -0.32)";
  frame.instances[0].aux = -2.0f;
  EXPECT_EQ(draw(frame).max_difference(grazing), 0) << "no leg swing while grazing";
  frame.instances[0].aux = 0.5f;
  const Image walking = draw(frame);
  EXPECT_EQ(at_uv(walking, 0.68f, -0.38f).a, 0) << "head up while walking";
  EXPECT_LT(at_uv(walking, 0.62f, 0.02f).r, 120);
  frame.instances[0].aux = 1.0f;
  EXPECT_GT(draw(frame).max_difference(walking), 40) << "the legs swing with the phase";
}

// Widest covered run of a row.
int covered_width(const Image& image, int y) {
  int first = -1;
  int last = -1;
  for (int x = 0; x < 256; ++x) {
    if (image.at(x, y).a > 128) {
      if (first < 0) first = x;
      last = x;
    }
  }
  return first < 0 ? 0 : last - first + 1;
}

TEST_F(MeadowShapes, ButterflyWingsNarrowToAQuarterAtHalfABeat) {
  FrameOutput frame = blank_frame();
  frame.instances.push_back(make_instance(shape::BUTTERFLY, CENTRE, QUAD, 0.0f, 12.0f));
  const Image open = draw(frame);
  frame.instances[0].aux = 1.5707963f;
  const Image narrow = draw(frame);
  const int row = static_cast<int>(CENTRE.y - 0.3f * QUAD);  // through the upper wings
  const int open_width = covered_width(open, row);
  EXPECT_GT(open_width, static_cast<int>(1.6f * QUAD));
  EXPECT_NEAR(covered_width(narrow, row), open_width / 4.0, 4.0);
  // Both wings alike: the picture is its own mirror image.
  int worst = 0;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 128; ++x) worst = std::max(worst, std::abs(open.at(x, y).a - open.at(255 - x, y).a));
  }
  EXPECT_LE(worst, 1);
}

TEST_F(MeadowShapes, ASeedHasItsPlumeUpAndItsBrownAcheneDown) {
  FrameOutput frame = blank_frame();
  frame.instances.push_back(make_instance(shape::SEED, CENTRE, QUAD, 0.0f, 0.0f, SEED_TINT));
  const Image image = draw(frame);
  const Pixel achene = at_uv(image, 0.0f, -0.8f);
  EXPECT_GT(achene.a, 200);
  EXPECT_GT(achene.r, achene.b + 40) << "brown";
  int plume = 0;
  int below = 0;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) (static_cast<float>(y) < CENTRE.y - 0.2f * QUAD ? plume : below) += image.at(x, y).a > 100 ? 1 : 0;
  }
  EXPECT_GT(plume, 3 * below) << "the filaments fan out above the head";
}

TEST_F(MeadowShapes, FlowerKindsComeFromTheSeedsHundreds) {
  struct Look {
    const char* name;
    Instance instance;
    float u, v;  // a point of the head (or blade)
    bool yellow, white, green;
  };
  const Look looks[] = {
      {"grass tuft", flower(412.0f, 1.0f), 0.0f, -0.5f, false, false, true},
      {"half-grown clover", flower(250.0f, 0.5f), 0.0f, -0.2f, false, false, true},
      {"dandelion in bloom", flower(320.0f, 1.0f), 0.1f, 0.55f, true, false, false},
      {"dandelion seed ball", flower(320.0f, 2.0f), 0.0f, 0.85f, false, true, false},
      {"daisy", flower(30.0f, 1.0f), 0.0f, 0.75f, false, true, false},
  };
  for (const Look& l : looks) {
    FrameOutput frame = blank_frame();
    frame.instances.push_back(l.instance);
    const Image image = draw(frame);
    const Pixel p = at_uv(image, l.u, l.v);
    EXPECT_GT(p.a, 200) << l.name;
    if (l.yellow) {
      EXPECT_TRUE(p.r > 200 && p.g > 150 && p.b < 100) << l.name;
    }
    if (l.white) {
      EXPECT_TRUE(p.r > 200 && p.g > 200 && p.b > 180) << l.name;
    }
    if (l.green) {
      EXPECT_TRUE(p.g > p.r + 30 && p.g > p.b + 30) << l.name;
    }
  }
  // A grass tuft has no flower head where a daisy has its petals.
  FrameOutput frame = blank_frame();
  frame.instances.push_back(flower(412.0f, 1.0f));
  EXPECT_EQ(at_uv(draw(frame), 0.25f, 0.6f).a, 0);
  frame.instances[0].seed = 30.0f;
  EXPECT_GT(at_uv(draw(frame), 0.25f, 0.6f).a, 200);
}

TEST_F(MeadowShapes, SwayBendsTheStemTowardsItsSign) {
  FrameOutput frame = blank_frame();
  frame.instances.push_back(flower(30.0f, 1.0f, 0.7f));
  const Image right = draw(frame);
  // The daisy's centre moves from x = 0 to 0.56 × 0.775² ≈ 0.34.
  const Pixel centre = at_uv(right, 0.336f, 0.55f);
  EXPECT_TRUE(centre.r > 200 && centre.b < 120) << "yellow centre bent to the right";
  frame.instances[0].color.r = -0.7f;
  const Pixel mirrored = at_uv(draw(frame), -0.336f, 0.55f);
  EXPECT_TRUE(mirrored.r > 200 && mirrored.b < 120) << "and to the left";
}

}  // namespace
}  // namespace nivora::render
