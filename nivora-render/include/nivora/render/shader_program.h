// The five shader programs, the pass numbers that select them, and the particle
// program's vertex input.
#pragma once

#include <cstdint>
#include <optional>

#include "nivora/render/gpu.h"

namespace nivora::render {

enum class ShaderProgram : std::uint8_t { particles, frost, aurora, tide, mist };

// The full-screen program for a FrameOutput pass number; nothing for 255 or an unknown pass.
std::optional<ShaderProgram> full_screen_program(std::uint8_t pass);

// The Instance record as the particle program's per-instance vertex buffer, at
// the attribute locations the shader contract gives.
gpu::InstanceBufferLayout particle_instance_layout();

}  // namespace nivora::render
