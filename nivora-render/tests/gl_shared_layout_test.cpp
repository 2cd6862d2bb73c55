// The uniform block is laid out once on each side: the C++ writes it at
// GlobalsOffsets, the shaders declare it. The OpenGL driver reports where every
// program actually reads each member; both must agree.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "gl/gl_objects.h"
#include "gl_fixture.h"
#include "nivora/render/globals.h"
#include "shader_sources.h"

namespace nivora::render {
namespace {

using GlSharedLayout = GlTarget;

// array_size is the element count the driver reports as GL_UNIFORM_SIZE; arrays are looked up by
// their first element's name, as in "Globals.rects[0]".
struct Member {
  const char* name;
  std::size_t offset;
  GLint array_size;
};

TEST_F(GlSharedLayout, EveryProgramReadsTheUniformBlockWhereTheCppWritesIt) {
  // params has two elements because the eight floats the C++ writes at its offset are read as two
  // vec4s, at the 16-byte stride checked below.
  const Member members[] = {
      {"Globals.size", GlobalsOffsets::size, 1},
      {"Globals.time", GlobalsOffsets::time, 1},
      {"Globals.scale", GlobalsOffsets::scale, 1},
      {"Globals.intensity", GlobalsOffsets::intensity, 1},
      {"Globals.rect_count", GlobalsOffsets::rect_count, 1},
      {"Globals.occluder_count", GlobalsOffsets::occluder_count, 1},
      {"Globals.occluder_radius", GlobalsOffsets::occluder_radius, 1},
      {"Globals.params[0]", GlobalsOffsets::params, 2},
      {"Globals.rects[0]", GlobalsOffsets::rects, static_cast<GLint>(MAX_SHADER_RECTS)},
      {"Globals.occluders[0]", GlobalsOffsets::occluders, static_cast<GLint>(MAX_SHADER_RECTS)},
  };
  struct Program {
    ShaderProgram kind;
    std::span<const gpu::ShaderSource> sources;
    std::string which;
  };
  std::vector<Program> programs;
  // Each particle shape id has its own sources, so each is linked and checked separately, besides
  // the four pass programs.
  for (ShaderProgram kind : {ShaderProgram::frost, ShaderProgram::aurora, ShaderProgram::tide, ShaderProgram::mist}) {
    programs.push_back({kind, shader_sources(kind), "program " + std::to_string(static_cast<int>(kind))});
  }
  for (std::uint32_t shape_id = 0; shape_id < shape::COUNT; ++shape_id) {
    programs.push_back({ShaderProgram::particles, particle_shader_sources(shape_id),
                        "particles of shape " + std::to_string(shape_id)});
  }
  const auto& gl = gl::api();
  for (const Program& program : programs) {
    auto created = create_program_pipeline(device(), renderer(), program.kind, program.sources);
    ASSERT_TRUE(created.ok()) << program.which << ": " << created.error();
    // The OpenGL pipeline carries the linked program name that the introspection queries below
    // need.
    const GLuint linked = static_cast<const gl::RenderPipeline&>(*created.value()).program;
    const std::string& which = program.which;

    const GLuint block = gl.GetUniformBlockIndex(linked, "Globals");
    ASSERT_NE(block, GL_INVALID_INDEX) << which;
    GLint block_size = 0;
    gl.GetActiveUniformBlockiv(linked, block, GL_UNIFORM_BLOCK_DATA_SIZE, &block_size);
    // The driver's block size must equal GLOBALS_SIZE, so the buffer the C++ fills covers exactly
    // what every program reads.
    EXPECT_EQ(static_cast<std::size_t>(block_size), GLOBALS_SIZE) << which;

    for (const Member& m : members) {
      GLuint index = GL_INVALID_INDEX;
      const GLchar* name = m.name;
      gl.GetUniformIndices(linked, 1, &name, &index);
      ASSERT_NE(index, GL_INVALID_INDEX) << which << " " << m.name;
      GLint offset = -1;
      GLint size = 0;
      // GL_UNIFORM_OFFSET is a byte offset from the block's start, in the same units as
      // GlobalsOffsets.
      gl.GetActiveUniformsiv(linked, 1, &index, GL_UNIFORM_OFFSET, &offset);
      gl.GetActiveUniformsiv(linked, 1, &index, GL_UNIFORM_SIZE, &size);
      EXPECT_EQ(static_cast<std::size_t>(offset), m.offset) << which << " " << m.name;
      EXPECT_EQ(size, m.array_size) << which << " " << m.name;
      if (m.array_size > 1) {
        GLint stride = 0;
        gl.GetActiveUniformsiv(linked, 1, &index, GL_UNIFORM_ARRAY_STRIDE, &stride);
        // A 16-byte stride gives each element one vec4: one Rect's x, y, w and h, or four of the
        // params.
        EXPECT_EQ(stride, 16) << which << " " << m.name << ": one vec4 per element";
      }
    }
  }
}

}  // namespace
}  // namespace nivora::render
