// The build-time translated texts of each shader program, embedded in the binary,
// in every language a backend may read.
#pragma once

#include <span>

#include "nivora/render/gpu.h"
#include "nivora/render/shader_program.h"

namespace nivora::render {

std::span<const gpu::ShaderSource> shader_sources(ShaderProgram program);

}  // namespace nivora::render
