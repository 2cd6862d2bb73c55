// Many consecutive frames of the frost scene with the plow out, each read back
// the way a layer window gets it: the flakes and the plow's smoke must never
// come back darker than their own colours allow (a read-back of a half-drawn or
// stale target shows them as opaque black discs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gl_fixture.h"
#include "nivora/core/effect.h"
#include "nivora/core/stepping.h"

namespace nivora::render {
namespace {

constexpr int FRAMES = 300;

// The whole scene's colours are light (snow, ice, grey smoke): a pixel's
// darkest channel is at least this share of its alpha, whatever lies under it.
// Only the plow itself has darker parts.
constexpr double LIGHTEST_DARK_SHARE = 0.5;
// Rounding of premultiplied channels.
constexpr int CHANNEL_SLACK = 3;

struct Box {
  float x0, y0, x1, y1;
  bool contains(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// Where the plow is drawn this frame (its quad, rotated either way).
std::vector<Box> plow_boxes(const FrameOutput& frame) {
  std::vector<Box> boxes;
  for (const Instance& i : frame.instances) {
    if (i.shape != shape::PLOW) continue;
    const float reach = i.size * std::max(1.0f, i.aux) * 1.5f;
    boxes.push_back({i.pos.x - reach, i.pos.y - reach, i.pos.x + reach, i.pos.y + reach});
  }
  return boxes;
}

struct DarkPixels {
  int count = 0;
  int at_flakes = 0;
};

DarkPixels dark_pixels(const Image& image, const FrameOutput& frame) {
  const std::vector<Box> plows = plow_boxes(frame);
  DarkPixels dark;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const Pixel p = image.at(static_cast<int>(x), static_cast<int>(y));
      if (p.a == 0) continue;
      const int darkest = std::min({p.r, p.g, p.b});
      if (darkest + CHANNEL_SLACK >= static_cast<int>(LIGHTEST_DARK_SHARE * p.a)) continue;
      const float cx = static_cast<float>(x) + 0.5f;
      const float cy = static_cast<float>(y) + 0.5f;
      if (std::any_of(plows.begin(), plows.end(), [&](const Box& b) { return b.contains(cx, cy); })) {
        continue;
      }
      ++dark.count;
    }
  }
  for (const Instance& i : frame.instances) {
    if (i.shape != shape::FLAKE) continue;
    const int x = static_cast<int>(i.pos.x);
    const int y = static_cast<int>(i.pos.y);
    if (x < 0 || y < 0 || x >= static_cast<int>(image.width) || y >= static_cast<int>(image.height)) continue;
    const Pixel p = image.at(x, y);
    if (p.a > 0 && std::min({p.r, p.g, p.b}) + CHANNEL_SLACK < static_cast<int>(LIGHTEST_DARK_SHARE * p.a)) {
      ++dark.at_flakes;
    }
  }
  return dark;
}

using ReadbackFrames = GlTarget;

TEST_F(ReadbackFrames, FlakesAndSmokeStayLightInEveryFrameOfALongRun) {
  Scene scene;
  scene.width = static_cast<float>(SIZE);
  scene.height = static_cast<float>(SIZE);
  scene.scale = 1.0f;
  EffectSeedState seeds{7};
  auto effect = make_effect(EffectKind::frost, seeds, 1.0f, SnowSettings{}, scene);
  ASSERT_TRUE(effect->special()) << "the plow is called";
  FrameOutput frame;
  StepClock clock;
  int frames_with_smoke = 0;
  for (int k = 0; k < FRAMES; ++k) {
    advance_frame(*effect, scene, frame, clock, STEP_SECONDS);
    if (k % 100 == 99) {
      ASSERT_TRUE(effect->special()) << "the plow is called again";
    }
    const Image image = draw(frame, 1.0f, shader_time(scene.time));
    const DarkPixels dark = dark_pixels(image, frame);
    ASSERT_EQ(dark.count, 0) << "frame " << k << ": " << dark.at_flakes << " flake centres dark";
    const bool smoke = std::any_of(frame.instances.begin(), frame.instances.end(), [](const Instance& i) {
      return i.shape == shape::FLAKE && i.color.a <= 0.45f && i.color.r < 0.9f;
    });
    if (smoke) ++frames_with_smoke;
  }
  EXPECT_GT(frames_with_smoke, FRAMES / 4) << "the run shows the plow's smoke";
}

}  // namespace
}  // namespace nivora::render
