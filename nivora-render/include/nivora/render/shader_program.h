// The shader programs, the pass numbers that select them, and the particle
// program's vertex input.
#pragma once

#include <cstdint>
#include <optional>

#include "nivora/render/gpu.h"

namespace nivora::render {

// Each full-screen program has a terms program that draws what it reads from the
// terms texture (see pass_terms.h). The particles are one kind of pipeline with a
// program per shape (see particle_program).
enum class ShaderProgram : std::uint8_t {
  frost,
  aurora,
  tide,
  mist,
  frost_terms,
  aurora_terms,
  tide_terms,
  mist_terms,
  particles,
};

// The full-screen program for a FrameOutput pass number; nothing for 255 or an unknown pass.
std::optional<ShaderProgram> full_screen_program(std::uint8_t pass);

// The terms program of a pass number's full-screen program; nothing where there is none.
std::optional<ShaderProgram> terms_program(std::uint8_t pass);

// True for the programs that draw into a terms texture.
bool draws_terms(ShaderProgram program);

// The particle program that draws instances of shape id `shape`: the shape's own,
// or the droplet's for an id that names no shape.
std::uint32_t particle_program(std::uint32_t shape);

// The Instance record as the particle program's per-instance vertex buffer, at
// the attribute locations the shader contract gives.
gpu::InstanceBufferLayout particle_instance_layout();

}  // namespace nivora::render
