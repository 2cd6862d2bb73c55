// The shader programs as they were before the passes read terms textures
// (bench/baseline_shaders), in GLSL 330, for the pass-cost benchmark only.
#pragma once

#include <span>

#include "nivora/render/gpu.h"
#include "nivora/render/shader_program.h"

namespace nivora::render {

// Particles and the four full-screen programs; no other program has an earlier text.
std::span<const gpu::ShaderSource> baseline_shader_sources(ShaderProgram program);

}  // namespace nivora::render
