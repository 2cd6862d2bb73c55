// The HLSL the Direct3D 11 backend compiles must mean what the GLSL means:
// read back through an independent HLSL front end and drawn by the OpenGL
// backend, every program draws every effect's scripted frames and the
// awkward-occluder frames as the GLSL path does, within one step per channel.
// A wrong constant-buffer offset, register, interface slot or orientation in
// the HLSL text shows here as a different frame.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "effect_script.h"
#include "gl_fixture.h"
#include "hlsl_round_trip_sources.h"
#include "nivora/render/shader_program.h"

namespace nivora::render {
namespace {

constexpr int CHANNEL_TOLERANCE = 1;
constexpr std::array<std::uint8_t, 4> PASSES = {PASS_FROST, PASS_AURORA, PASS_TIDE, PASS_MIST};

class HlslRoundTrip : public GlTarget {
protected:
  // Draws `scripted` with the GLSL programs, then with the HLSL read back in
  // their place; the layer gets its own programs back afterwards.
  void compare(const ScriptedFrame& scripted) {
    SCOPED_TRACE(scripted.name);
    const Image glsl = draw(scripted.frame, scripted.scale, scripted.time);
    ASSERT_GT(glsl.max_alpha(), 0) << "the frame leaves the layer empty";
    swap_programs();
    const Image hlsl = draw(scripted.frame, scripted.scale, scripted.time);
    swap_programs();
    EXPECT_LE(hlsl.max_difference(glsl), CHANNEL_TOLERANCE);
  }

private:
  static std::shared_ptr<gpu::RenderPipeline>& round_trip(std::size_t index) {
    // The particles, then each pass and its terms program.
    static std::array<std::shared_ptr<gpu::RenderPipeline>, 1 + 2 * PASSES.size()> pipelines;
    return pipelines[index];
  }

  std::shared_ptr<gpu::RenderPipeline> compiled(ShaderProgram program) {
    auto pipeline = create_program_pipeline(device(), renderer(), program, hlsl_round_trip_sources(program));
    EXPECT_TRUE(pipeline.ok()) << "the HLSL read back does not build: " << pipeline.error();
    return pipeline.ok() ? pipeline.value() : nullptr;
  }

  void swap_programs() {
    if (!round_trip(0)) {
      round_trip(0) = compiled(ShaderProgram::particles);
      for (std::size_t i = 0; i < PASSES.size(); ++i) {
        round_trip(1 + 2 * i) = compiled(*full_screen_program(PASSES[i]));
        round_trip(2 + 2 * i) = compiled(*terms_program(PASSES[i]));
      }
    }
    std::swap(renderer().particle_pipeline.pipeline, round_trip(0));
    for (std::size_t i = 0; i < PASSES.size(); ++i) {
      std::swap(renderer().pass_pipelines[PASSES[i]].pipeline, round_trip(1 + 2 * i));
      std::swap(renderer().terms_pipelines[PASSES[i]].pipeline, round_trip(2 + 2 * i));
    }
    renderer().terms_contents = {};  // terms that stay are drawn again by the other program
  }
};

class EffectScripts : public HlslRoundTrip, public ::testing::WithParamInterface<EffectKind> {};

TEST_P(EffectScripts, DrawAsTheGlslDoes) {
  for (const ScriptedFrame& scripted : scripted_frames(GetParam(), SIZE)) compare(scripted);
}

INSTANTIATE_TEST_SUITE_P(EveryEffect, EffectScripts, ::testing::ValuesIn(ALL_EFFECT_KINDS),
                         [](const ::testing::TestParamInfo<EffectKind>& kind) {
                           return std::string(effect_id(kind.param));
                         });

TEST_F(HlslRoundTrip, AwkwardOccludersDrawAsTheGlslDoes) {
  for (const ScriptedFrame& fixture : awkward_occluder_frames()) compare(fixture);
}

}  // namespace
}  // namespace nivora::render
