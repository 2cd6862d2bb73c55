// Every effect's scripted frames, drawn by the OpenGL renderer, against the PNG
// images kept beside this file: each channel within one step of eight bits.
//
// To remake the images after a deliberate change of what an effect draws, run
//   NIVORA_WRITE_GOLDEN=1 build/rel/nivora-render/nivora-render-golden-tests
// which writes them into nivora-render/tests/golden/ instead of comparing; look
// at them before committing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

TEST_F(GoldenImages, PassesAndParticlesAmongAwkwardOccluders) {
  for (const ScriptedFrame& fixture : awkward_occluder_frames()) check(fixture);
}
}  // namespace
}  // namespace nivora::render
