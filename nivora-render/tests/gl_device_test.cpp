// The OpenGL device refuses what it cannot build and says why, instead of
// handing out a program that draws garbage.
#include <gtest/gtest.h>

#include <chrono>

#include "gl_fixture.h"

namespace nivora::render {
namespace {

using GlDevice = GlTarget;

// The smallest GLSL 330 pair that compiles and links, used as the good half when the other stage
// is broken.
constexpr std::string_view VALID_VERTEX = "#version 330\nvoid main() { gl_Position = vec4(0.0); }\n";
constexpr std::string_view VALID_FRAGMENT =
    "#version 330\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";

TEST_F(GlDevice, ShaderModulesNeedAGlslTextThatCompiles) {
  struct Case {
    const char* name;
    gpu::ShaderSource source;
    const char* error;
  };
  // Each case names the message fragment the refusal must contain. An HLSL-only source is refused
  // because no GLSL 330 text is offered at all.
  const Case cases[] = {
      {"only HLSL", {gpu::ShaderLanguage::hlsl50, "float4 main() : SV_Position { return 0; }", "x"},
       "nenhum shader em GLSL 330"},
      {"broken vertex", {gpu::ShaderLanguage::glsl330, "#version 330\nvoid main() { nope; }\n", VALID_FRAGMENT},
       "shader vertex não compilou"},
      {"broken fragment", {gpu::ShaderLanguage::glsl330, VALID_VERTEX, "#version 330\nvoid main() { 1 = 2; }\n"},
       "shader fragment não compilou"},
  };
  for (const Case& c : cases) {
    auto module = device().create_shader_module({"test", std::span(&c.source, 1)});
    ASSERT_FALSE(module.ok()) << c.name;
    EXPECT_NE(module.error().find(c.error), std::string::npos) << c.name << ": " << module.error();
  }
  // The same call succeeds with both valid stages, so the failures above come from the sources and
  // not from the call.
  const gpu::ShaderSource valid{gpu::ShaderLanguage::glsl330, VALID_VERTEX, VALID_FRAGMENT};
  EXPECT_TRUE(device().create_shader_module({"test", std::span(&valid, 1)}).ok());
}

// Both stages compile on their own, so the module is accepted, and the error only shows when the
// pipeline links them.
TEST_F(GlDevice, ProgramThatDoesNotLinkIsRefused) {
  // The stages disagree on the type of the value they pass.
  const gpu::ShaderSource source{
      gpu::ShaderLanguage::glsl330,
      "#version 330\nout vec4 v;\nvoid main() { v = vec4(1.0); gl_Position = v; }\n",
      "#version 330\nin vec2 v;\nout vec4 c;\nvoid main() { c = v.xyxy; }\n"};
  auto module = device().create_shader_module({"test", std::span(&source, 1)});
  ASSERT_TRUE(module.ok()) << module.error();
  gpu::RenderPipelineDesc desc;
  desc.module = module.value();
  auto pipeline = device().create_render_pipeline(desc);
  ASSERT_FALSE(pipeline.ok());
  EXPECT_NE(pipeline.error().find("programa não ligado"), std::string::npos) << pipeline.error();
}

TEST_F(GlDevice, WorkingContextIsNotReportedLost) { EXPECT_TRUE(device().health().ok()); }

// Any time left over from earlier tests is taken first, so the measurement covers only these three
// frames.
TEST_F(GlDevice, QueueReportsTheGpuTimeOfFinishedFramesOnce) {
  gpu::Queue& queue = *shared_context().value()->queue;
  (void)queue.take_gpu_time();  // what earlier tests drew
  const auto start = std::chrono::steady_clock::now();
  // draw reads the pixels back, so each frame has finished on the GPU before the clock stops.
  for (int i = 0; i < 3; ++i) (void)draw(blank_frame());  // read back, so finished
  const auto wall = std::chrono::steady_clock::now() - start;
  const auto measured = queue.take_gpu_time();
  ASSERT_TRUE(measured) << "llvmpipe and every desktop driver have timer queries";
  EXPECT_GT(measured->count(), 0);
  // The GPU time is bounded by the wall time measured around the same three frames.
  EXPECT_LE(*measured, wall) << "the GPU cannot have worked longer than the frames took";
  // Taking the time empties it, so a second take with no new frame returns nothing.
  EXPECT_FALSE(queue.take_gpu_time()) << "nothing finished since";
}

}  // namespace
}  // namespace nivora::render
