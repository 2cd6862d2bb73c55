// The terms texture on the OpenGL backend: what a pass's terms program draws
// reaches the pass through its own texture unit, at sixteen bits a channel.
#include <gtest/gtest.h>

#include <utility>

#include "gl_fixture.h"

namespace nivora::render {
namespace {

constexpr const char* FULL_TRIANGLE = R"(#version 330
struct TargetRows { float clip_y_sign; };
uniform TargetRows nivora_target;
void main() {
  vec2 u = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(u * 2.0 - 1.0, 0.0, 1.0);
  gl_Position.y *= nivora_target.clip_y_sign;
})";

// 0.25 + 1/2048 in red: an eight-bit texture cannot hold the 1/2048.
constexpr const char* WRITE_TERMS = R"(#version 330
layout(location = 0) out vec4 out_color;
void main() { out_color = vec4(0.25 + 1.0 / 2048.0, 0.5, 0.0, 1.0); })";

// Red: the red term's distance above 0.25 magnified 512 times; green the green
// term. The grid, on the other unit, holds zeros and would show black.
constexpr const char* READ_TERMS = R"(#version 330
uniform sampler2D grid_tex;
uniform sampler2D terms_tex;
layout(location = 0) out vec4 out_color;
void main() {
  vec4 t = texelFetch(terms_tex, ivec2(gl_FragCoord.xy), 0);
  out_color = vec4(clamp((t.r - 0.25) * 512.0, 0.0, 1.0), t.g, texture(grid_tex, vec2(0.5)).r, 1.0);
})";

using GlTerms = GlTarget;

TEST_F(GlTerms, WhatTheTermsProgramDrawsReachesThePassAtSixteenBits) {
  const gpu::ShaderSource writer[] = {{gpu::ShaderLanguage::glsl330, FULL_TRIANGLE, WRITE_TERMS}};
  const gpu::ShaderSource reader[] = {{gpu::ShaderLanguage::glsl330, FULL_TRIANGLE, READ_TERMS}};
  auto write = create_program_pipeline(device(), renderer(), ShaderProgram::frost_terms, writer);
  auto read = create_program_pipeline(device(), renderer(), ShaderProgram::frost, reader);
  ASSERT_TRUE(write.ok()) << write.error();
  ASSERT_TRUE(read.ok()) << read.error();
  LayerRenderer& r = renderer();
  std::swap(r.terms_pipelines[PASS_FROST].pipeline, write.value());
  std::swap(r.pass_pipelines[PASS_FROST].pipeline, read.value());
  r.terms_contents = {};
  FrameOutput frame = blank_frame();
  frame.pass = PASS_FROST;
  frame.grid_cols = 1;
  frame.grid_rows = 1;
  frame.grid = {0};
  const Image drawn = draw(frame);
  std::swap(r.terms_pipelines[PASS_FROST].pipeline, write.value());
  std::swap(r.pass_pipelines[PASS_FROST].pipeline, read.value());
  r.terms_contents = {};

  // (1/2048) × 512 = 0.25 in red, 0.5 in green, the grid's zero in blue; top and bottom rows alike.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{255, 255}}) {
    const Pixel p = drawn.at(x, y);
    EXPECT_NEAR(p.r, 64, 2) << x << "," << y;
    EXPECT_NEAR(p.g, 128, 1) << x << "," << y;
    EXPECT_EQ(p.b, 0) << x << "," << y;
    EXPECT_EQ(p.a, 255) << x << "," << y;
  }
}

}  // namespace
}  // namespace nivora::render
