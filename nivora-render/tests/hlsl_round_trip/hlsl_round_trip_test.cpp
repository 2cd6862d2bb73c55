// The HLSL the Direct3D 11 backend compiles must mean what the GLSL means:
// read back through an independent HLSL front end and drawn by the OpenGL
// backend, every program draws every effect's scripted frames and the
// awkward-occluder frames as the GLSL path does, within one step per channel.
// A wrong constant-buffer offset, register, interface slot or orientation in
// the HLSL text shows here as a different frame.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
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
    // The particle program of every shape, then each pass and its terms program.
    static std::array<std::shared_ptr<gpu::RenderPipeline>, shape::COUNT + 2 * PASSES.size()> pipelines;
    return pipelines[index];
  }

  std::shared_ptr<gpu::RenderPipeline> compiled(ShaderProgram program, std::span<const gpu::ShaderSource> sources) {
    auto pipeline = create_program_pipeline(device(), renderer(), program, sources);
    EXPECT_TRUE(pipeline.ok()) << "the HLSL read back does not build: " << pipeline.error();
    return pipeline.ok() ? pipeline.value() : nullptr;
  }

  void swap_programs() {
    if (!round_trip(0)) {
      for (std::uint32_t shape_id = 0; shape_id < shape::COUNT; ++shape_id) {
        round_trip(shape_id) = compiled(ShaderProgram::particles, hlsl_round_trip_particle_sources(shape_id));
      }
      for (std::size_t i = 0; i < PASSES.size(); ++i) {
        const ShaderProgram pass = *full_screen_program(PASSES[i]);
        const ShaderProgram terms = *terms_program(PASSES[i]);
        round_trip(shape::COUNT + 2 * i) = compiled(pass, hlsl_round_trip_sources(pass));
        round_trip(shape::COUNT + 2 * i + 1) = compiled(terms, hlsl_round_trip_sources(terms));
      }
    }
    for (std::uint32_t shape_id = 0; shape_id < shape::COUNT; ++shape_id) {
      std::swap(renderer().particle_pipelines[shape_id].pipeline, round_trip(shape_id));
    }
    for (std::size_t i = 0; i < PASSES.size(); ++i) {
      std::swap(renderer().pass_pipelines[PASSES[i]].pipeline, round_trip(shape::COUNT + 2 * i));
      std::swap(renderer().terms_pipelines[PASSES[i]].pipeline, round_trip(shape::COUNT + 2 * i + 1));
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
