// The mist pass against a plain model of its formula (the fog drawn as a field of
// one texel per few pixels, filtered between texels, and sharp window edges), and
// the inputs the mist effect sends it (density grid, intensity).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "gl_fixture.h"
#include "nivora/core/shader_contract.h"

namespace nivora::render {
namespace {

using MistPass = GlTarget;

// --- The model: the shader's noise, occlusion and fog, per pixel, in floats ---

float fract(float x) { return x - std::floor(x); }
float mix(float a, float b, float t) { return a + (b - a) * t; }
float smoothstep(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

float hash21(float x, float y) {
  float p0 = fract(x * 0.1031f), p1 = fract(y * 0.1031f), p2 = fract(x * 0.1031f);
  const float d = p0 * (p1 + 33.33f) + p1 * (p2 + 33.33f) + p2 * (p0 + 33.33f);
  p0 += d;
  p1 += d;
  p2 += d;
  return fract((p0 + p1) * p2);
}

float vnoise(float x, float y) {
  const float ix = std::floor(x), iy = std::floor(y);
  const float fx = x - ix, fy = y - iy;
  const float ux = fx * fx * (3.0f - 2.0f * fx), uy = fy * fy * (3.0f - 2.0f * fy);
  const float a = hash21(ix, iy), b = hash21(ix + 1.0f, iy);
  const float c = hash21(ix, iy + 1.0f), d = hash21(ix + 1.0f, iy + 1.0f);
  return mix(mix(a, b, ux), mix(c, d, ux), uy);
}

float fbm(float x, float y) {
  float sum = 0.0f, amplitude = 0.5f;
  for (int octave = 0; octave < 4; ++octave) {
    sum += amplitude * vnoise(x, y);
    x = x * 2.03f + 17.1f;
    y = y * 2.03f + 9.2f;
    amplitude *= 0.5f;
  }
  return sum / 0.9375f;
}

float visibility(const FrameOutput& frame, float px, float py) {
  float vis = 1.0f;
  for (const Rect& r : frame.occluders) {
    const float hx = r.w * 0.5f, hy = r.h * 0.5f;
    const float rad = std::min(frame.occluder_radius, std::min(hx, hy));
    const float qx = std::fabs(px - r.x - hx) - (hx - rad);
    const float qy = std::fabs(py - r.y - hy) - (hy - rad);
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    const float d = outside + std::min(std::max(qx, qy), 0.0f) - rad;
    vis = std::min(vis, smoothstep(-0.5f, 0.5f, d));
  }
  return vis;
}

using Rgba = std::array<float, 4>;

// The fog's premultiplied RGBA in 0..1 at a point, with one density everywhere.
Rgba model_fog(const FrameOutput& frame, float density, float scale, float time, float px, float py) {
  if (density < 0.01f) return {0, 0, 0, 0};
  const float x = px / (260.0f * scale), y = py / (260.0f * scale);
  const float n1 = fbm(x - 0.02f * time, 2.4f * y);
  const float n2 = fbm(3.1f * x - 0.045f * time + n1, 5.0f * y + n1);
  const float fog = density * (0.6f + 0.9f * (n1 - 0.5f) + 0.45f * (n2 - 0.5f));
  const float a = std::clamp(std::clamp(fog, 0.0f, 1.0f) * 0.62f * frame.params[0], 0.0f, 1.0f);
  return {mix(0.80f, 0.96f, n2) * a, mix(0.80f, 0.95f, n2) * a, mix(0.86f, 0.98f, n2) * a, a};
}

constexpr int SIDE = 256;
constexpr auto SPACING = static_cast<float>(field_spacing::MIST);
// The last half texel along the right and bottom sides filters with a texel past
// the field: the field's edge repeated, or its next texel where a larger texture
// (kept from an earlier, larger layer) has room for it. Either is right.
constexpr int MODELLED = SIDE - field_spacing::MIST / 2;

// Premultiplied RGBA in 0..255 for a pixel centre: the fog at the texel centres
// around it ((i + 0.5) * SPACING), weighed by distance, the first texels repeated
// past the top and left sides; then the windows' sharp edges.
Rgba model_pixel(const FrameOutput& frame, float density, float scale, float time, float px, float py) {
  const float vis = visibility(frame, px, py);
  if (vis <= 0.0f) return {0, 0, 0, 0};
  const float u = px / SPACING - 0.5f, v = py / SPACING - 0.5f;
  const float iu = std::floor(u), iv = std::floor(v);
  const auto texel_centre = [](float i) { return (std::max(i, 0.0f) + 0.5f) * SPACING; };
  Rgba out{0, 0, 0, 0};
  for (int dy = 0; dy < 2; ++dy) {
    for (int dx = 0; dx < 2; ++dx) {
      const float weight = (dx ? u - iu : 1.0f - (u - iu)) * (dy ? v - iv : 1.0f - (v - iv));
      const Rgba fog = model_fog(frame, density, scale, time, texel_centre(iu + static_cast<float>(dx)),
                                 texel_centre(iv + static_cast<float>(dy)));
      for (std::size_t c = 0; c < 4; ++c) out[c] += weight * fog[c];
    }
  }
  for (float& channel : out) channel *= vis * 255.0f;
  return out;
}

FrameOutput fog_frame(std::uint8_t density, float intensity) {
  FrameOutput frame = blank_frame(intensity);
  frame.pass = PASS_MIST;
  frame.params[frame_param::mist::CELL] = 16.0f;
  frame.grid_cols = 16;
  frame.grid_rows = 16;
  frame.grid.assign(256, density);
  return frame;
}

struct Agreement {
  float worst = 0.0f;        // largest channel difference, in steps of 255
  float share_off = 0.0f;    // share of pixels with a channel more than one step off
};

Agreement compare_with_model(const Image& image, const FrameOutput& frame, float density, float scale, float time) {
  Agreement result;
  int off = 0;
  for (int y = 0; y < MODELLED; ++y) {
    for (int x = 0; x < MODELLED; ++x) {
      const auto want = model_pixel(frame, density, scale, time, static_cast<float>(x) + 0.5f,
                                    static_cast<float>(y) + 0.5f);
      const Pixel got = image.at(x, y);
      const float have[4] = {static_cast<float>(got.r), static_cast<float>(got.g), static_cast<float>(got.b),
                             static_cast<float>(got.a)};
      float pixel_worst = 0.0f;
      for (std::size_t c = 0; c < 4; ++c) pixel_worst = std::max(pixel_worst, std::fabs(have[c] - want[c]));
      result.worst = std::max(result.worst, pixel_worst);
      off += pixel_worst > 1.0f ? 1 : 0;
    }
  }
  result.share_off = static_cast<float>(off) / (MODELLED * MODELLED);
  return result;
}

// The hash behind the noise takes the fraction of products in the thousands, so a
// GPU that fuses or reorders its float operations lands on slightly different
// values at a few lattice points; those spots may differ by a few steps.
TEST_F(MistPass, PixelsFollowTheFogFormula) {
  struct Case {
    const char* name;
    std::uint8_t density;
    float intensity, scale, time;
    int occluders;  // how many of the stacked rectangles below are present
  };
  const Case cases[] = {
      {"dense fog, no windows", 230, 1.0f, 1.0f, 0.0f, 0},
      {"thin fog later on", 40, 0.75f, 1.0f, 5000.0f, 0},
      {"behind a dock and overlapping windows", 200, 1.0f, 1.0f, 12.5f, 4},
      {"high density screen", 180, 0.9f, 2.0f, 77.0f, 4},
      {"below the threshold", 2, 1.0f, 1.0f, 3.0f, 2},
  };
  const Rect stacked[] = {{0, 220, 256, 36}, {30.25f, 40.5f, 120, 90}, {90, 70, 130.5f, 100}, {160, 10, 60, 200}};
  for (const Case& c : cases) {
    FrameOutput frame = fog_frame(c.density, c.intensity);
    frame.occluders.clear();
    frame.occluders.push_back({});
    for (int k = 0; k < c.occluders; ++k) frame.occluders.push_back(stacked[k]);
    frame.occluder_radius = 9.0f;
    const Agreement a =
        compare_with_model(draw(frame, c.scale, c.time), frame, static_cast<float>(c.density) / 255.0f, c.scale, c.time);
    EXPECT_LE(a.share_off, 0.005f) << c.name;
    EXPECT_LE(a.worst, 8.0f) << c.name;
  }
}

TEST_F(MistPass, OpacityFollowsTheIntensityTheEffectSendsAndStaysBelowSixtyTwoPercent) {
  const Image full = draw(fog_frame(255, 1.0f));
  const Image half = draw(fog_frame(255, 0.5f));
  EXPECT_LE(full.max_alpha(), 159) << "0.62 of 255, rounded up";
  EXPECT_GT(full.max_alpha(), 100);
  int worst = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) worst = std::max(worst, std::abs(full.at(x, y).a - 2 * half.at(x, y).a));
  EXPECT_LE(worst, 2) << "half the intensity, half the opacity";
}

TEST_F(MistPass, DenserCellsGiveThickerFog) {
  const auto mean_alpha = [](const Image& image) {
    long sum = 0;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) sum += image.at(x, y).a;
    return static_cast<double>(sum) / (256.0 * 256.0);
  };
  const double thin = mean_alpha(draw(fog_frame(30, 1.0f)));
  const double middle = mean_alpha(draw(fog_frame(100, 1.0f)));
  const double thick = mean_alpha(draw(fog_frame(200, 1.0f)));
  EXPECT_GT(thin, 0.0);
  EXPECT_GT(middle, 2.5 * thin);
  EXPECT_GT(thick, 1.7 * middle);
}

}  // namespace
}  // namespace nivora::render
