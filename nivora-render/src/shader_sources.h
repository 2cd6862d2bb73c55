// The build-time translated texts of each shader program, embedded in the binary,
// in every language a backend may read.
#pragma once

#include <cstdint>
#include <span>

#include "nivora/render/gpu.h"
#include "nivora/render/shader_program.h"

namespace nivora::render {

// A full-screen or terms program's texts; none for the particles, which have one
// program per shape.
std::span<const gpu::ShaderSource> shader_sources(ShaderProgram program);

// The texts of the particle program that draws shape id `shape` (below shape::COUNT;
// none past it): see particle_program.
std::span<const gpu::ShaderSource> particle_shader_sources(std::uint32_t shape);

}  // namespace nivora::render
