// Every effect's scripted frames, drawn by the OpenGL renderer, against the PNG
// images kept beside this file: each channel within one step of eight bits.
//
// To remake the images after a deliberate change of what an effect draws, run
//   NIVORA_WRITE_GOLDEN=1 build/rel/nivora-render/nivora-render-golden-tests
// which writes them into nivora-render/tests/golden/ instead of comparing; look
// at them before committing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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
    EXPECT_LE(drawn.max_difference(expected), CHANNEL_TOLERANCE)
        << "mean difference " << drawn.mean_difference(expected);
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

TEST_F(GoldenImages, PassesAndParticlesAmongAwkwardOccluders) {
  for (const ScriptedFrame& fixture : awkward_occluder_frames()) check(fixture);
}

// The governor's first step draws smooth fields at half resolution: an
// approximation, close to the full frame but not equal to it. Prints the
// differences; NIVORA_SMOOTH_COMPARISON=<folder> also writes each frame at full
// and half smooth scale side by side.
TEST_F(GoldenImages, HalfSmoothScaleStaysCloseToTheFullFrame) {
  // A mean of half a step or a channel off by an eighth means the field was
  // misplaced, not just coarser.
  constexpr double MAX_MEAN_DIFFERENCE = 0.5;
  constexpr int MAX_CHANNEL_DIFFERENCE = 32;
  const char* comparison_dir = std::getenv("NIVORA_SMOOTH_COMPARISON");
  for (EffectKind kind : {EffectKind::aurora, EffectKind::tide, EffectKind::mist}) {
    for (const ScriptedFrame& scripted : scripted_frames(kind, SIZE)) {
      SCOPED_TRACE(scripted.name);
      const Image full = draw(scripted.frame, scripted.scale, scripted.time);
      renderer().smooth_pass_scale = 0.5f;
      const Image half = draw(scripted.frame, scripted.scale, scripted.time);
      renderer().smooth_pass_scale = 1.0f;
      const double mean = full.mean_difference(half);
      const int max = full.max_difference(half);
      std::printf("%s at half smooth scale: max difference %d, mean %.3f\n", scripted.name.c_str(), max, mean);
      EXPECT_LE(mean, MAX_MEAN_DIFFERENCE);
      EXPECT_LE(max, MAX_CHANNEL_DIFFERENCE);
      if (comparison_dir == nullptr) continue;
      std::vector<std::uint8_t> side_by_side;
      const std::size_t row = std::size_t{full.width} * 4;
      for (std::uint32_t y = 0; y < full.height; ++y) {
        side_by_side.insert(side_by_side.end(), full.bytes.begin() + y * row, full.bytes.begin() + (y + 1) * row);
        side_by_side.insert(side_by_side.end(), half.bytes.begin() + y * row, half.bytes.begin() + (y + 1) * row);
      }
      const Status written = write_rgba_png(std::string(comparison_dir) + "/" + scripted.name + "_full_half.png",
                                            {full.width * 2, full.height, side_by_side});
      EXPECT_TRUE(written.ok()) << written.error();
    }
  }
}
}  // namespace
}  // namespace nivora::render
