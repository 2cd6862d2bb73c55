// Every effect's scripted frames, drawn by the OpenGL renderer, against the PNG
// images kept beside this file: each channel within one step of eight bits.
//
// To remake the images after a deliberate change of what an effect draws, run
//   NIVORA_WRITE_GOLDEN=1 build/rel/nivora-render/nivora-render-golden-tests
// which writes them into nivora-render/tests/golden/ instead of comparing; look
// at them before committing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "effect_script.h"
#include "gl_fixture.h"
#include "png_file.h"

namespace nivora::render {
namespace {

constexpr int CHANNEL_TOLERANCE = 1;

std::string golden_path(const std::string& name) { return std::string(NIVORA_GOLDEN_DIR) + "/" + name + ".png"; }

bool writing_golden() { return std::getenv("NIVORA_WRITE_GOLDEN") != nullptr; }

class GoldenImages : public GlTarget {
protected:
  void check(const ScriptedFrame& scripted) {
    SCOPED_TRACE(scripted.name);
    const Image drawn = draw(scripted.frame, scripted.scale, scripted.time);
    ASSERT_GT(drawn.max_alpha(), 0) << "the frame leaves the layer empty";
    if (writing_golden()) {
      const Status written = write_rgba_png(golden_path(scripted.name), {drawn.width, drawn.height, drawn.bytes});
      ASSERT_TRUE(written.ok()) << written.error();
      return;
    }
    auto kept = read_rgba_png(golden_path(scripted.name));
    ASSERT_TRUE(kept.ok()) << kept.error();
    ASSERT_EQ(kept.value().width, drawn.width);
    ASSERT_EQ(kept.value().height, drawn.height);
    const Image expected{kept.value().width, kept.value().height, kept.value().bytes};
    EXPECT_LE(drawn.max_difference(expected), CHANNEL_TOLERANCE);
  }
};

class GoldenFrames : public GoldenImages, public ::testing::WithParamInterface<EffectKind> {};

TEST_P(GoldenFrames, MatchTheKeptImages) {
  for (const ScriptedFrame& scripted : scripted_frames(GetParam(), SIZE)) check(scripted);
}

INSTANTIATE_TEST_SUITE_P(EveryEffect, GoldenFrames, ::testing::ValuesIn(ALL_EFFECT_KINDS),
                         [](const ::testing::TestParamInfo<EffectKind>& kind) {
                           return std::string(effect_id(kind.param));
                         });

// Occluders that overlap each other and the frame's edges, an inverted one, an
// empty one, and more than a layer lets through: the cases where skipping
// occluders a pixel is clear of could go wrong.
void add_occluders(FrameOutput& frame, float radius) {
  frame.occluder_radius = radius;
  frame.occluders = {{0.0f, 230.0f, 256.0f, 26.0f},  {40.0f, 40.0f, 90.0f, 60.0f},
                     {100.0f, 70.0f, 80.0f, 80.0f},  {-20.0f, 150.0f, 60.0f, 40.0f},
                     {200.0f, 10.0f, -30.0f, 50.0f}, {150.0f, 160.0f, 0.0f, 30.0f},
                     {120.5f, 180.25f, 33.3f, 17.7f}};
}

// Rows of strong ice, a band around the no-frost threshold, and empty cells.
FrameOutput frost_frame(float intensity, float radius) {
  FrameOutput frame;
  frame.pass = PASS_FROST;
  frame.params[0] = intensity;
  add_occluders(frame, radius);
  frame.grid_cols = 32;
  frame.grid_rows = 32;
  frame.grid.resize(32 * 32);
  for (std::size_t i = 0; i < frame.grid.size(); ++i) {
    const std::size_t x = i % 32;
    const std::size_t y = i / 32;
    if (y < 8) frame.grid[i] = static_cast<std::uint8_t>((x * 37 + y * 11) % 256);
    else if (y < 16) frame.grid[i] = static_cast<std::uint8_t>((x * 2 + y * 5) % 72);
    else if (y < 24) frame.grid[i] = static_cast<std::uint8_t>(x * 8);
    else frame.grid[i] = 0;
  }
  return frame;
}

// Every shape id, rotated, on every kind of occlusion layer.
FrameOutput particles_frame(float radius) {
  const float layers[] = {LAYER_FREE, LAYER_DOCK, 1.0f, 2.0f, 3.5f, 6.0f};
  FrameOutput frame = blank_frame();
  add_occluders(frame, radius);
  for (std::uint32_t i = 0; i < 160; ++i) {
    const auto f = static_cast<float>(i);
    Instance inst = make_instance(i % shape::COUNT, {std::fmod(f * 41.0f, 256.0f), std::fmod(f * 23.0f, 256.0f)},
                                  6.0f + std::fmod(f, 14.0f), 1.5f, 0.1f + std::fmod(f * 0.37f, 0.8f),
                                  {0.9f, 0.8f, 0.7f, 1.0f});
    inst.rot = f * 0.3f;
    inst.layer = layers[i % std::size(layers)];
    frame.instances.push_back(inst);
  }
  return frame;
}

TEST_F(GoldenImages, FrostAmongAwkwardOccluders) {
  check({"occluded_frost_a", frost_frame(1.0f, 8.0f), 1.0f, 0.0f});
  check({"occluded_frost_b", frost_frame(0.6f, 0.0f), 2.0f, 3.7f});
  check({"occluded_frost_c", frost_frame(1.0f, 30.0f), 0.5f, 12.25f});
}

TEST_F(GoldenImages, ParticlesAmongAwkwardOccluders) {
  check({"occluded_particles_a", particles_frame(0.0f), 1.0f, 1.5f});
  check({"occluded_particles_b", particles_frame(6.0f), 1.0f, 1.5f});
  check({"occluded_particles_c", particles_frame(40.0f), 1.0f, 1.5f});
}

}  // namespace
}  // namespace nivora::render
