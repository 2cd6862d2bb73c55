// Shader programs as they were before a rewrite that must not change what they
// draw (the frost pass and the particles before the cheaper occlusion tests).
// Tests draw the same frames with both and compare; the benchmark times both.
#pragma once

#include <span>

#include "nivora/render/gpu.h"

namespace nivora::render {

enum class ReferenceProgram { frost_before, particles_before };

std::span<const gpu::ShaderSource> reference_shader_sources(ReferenceProgram program);

}  // namespace nivora::render
