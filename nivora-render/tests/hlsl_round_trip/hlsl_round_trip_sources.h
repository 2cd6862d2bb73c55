// Each program's HLSL text (what the Direct3D 11 backend compiles) read back into
// GLSL 330 by glslang's HLSL front end and spirv-cross at build time.
#pragma once

#include <cstdint>
#include <span>

#include "nivora/render/gpu.h"
#include "nivora/render/shader_program.h"

namespace nivora::render {

std::span<const gpu::ShaderSource> hlsl_round_trip_sources(ShaderProgram program);

// The same for the particle program of shape id `shape`.
std::span<const gpu::ShaderSource> hlsl_round_trip_particle_sources(std::uint32_t shape);

}  // namespace nivora::render
