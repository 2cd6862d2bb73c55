// The shader programs as they were before the passes read terms textures
// (bench/baseline_shaders), in GLSL 330, for the pass-cost benchmark only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "nivora/render/gpu.h"
#include "nivora/render/shader_program.h"

namespace nivora::render {

// The programs that have an earlier text: one particle program for every shape
// and the four full-screen programs.
enum class BaselineProgram : std::uint8_t { particles, frost, aurora, tide, mist };

std::span<const gpu::ShaderSource> baseline_shader_sources(BaselineProgram program);

// The earlier program of a full-screen program; nothing for the others.
inline std::optional<BaselineProgram> baseline_full_screen(ShaderProgram program) {
  switch (program) {
    case ShaderProgram::frost: return BaselineProgram::frost;
    case ShaderProgram::aurora: return BaselineProgram::aurora;
    case ShaderProgram::tide: return BaselineProgram::tide;
    case ShaderProgram::mist: return BaselineProgram::mist;
    default: return std::nullopt;
  }
}

}  // namespace nivora::render
