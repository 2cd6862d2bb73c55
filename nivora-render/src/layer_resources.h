// The GPU objects of a LayerRenderer that are created at start and replaced later:
// bind-group layout and group, grid texture, and the render pipelines (the
// particle program and the four full-screen passes share one state).
#pragma once

#include <cstdint>
#include <memory>

#include "nivora/render/gpu.h"
#include "nivora/render/renderer.h"

namespace nivora::render {

std::shared_ptr<gpu::BindGroupLayout> create_globals_layout(gpu::Device& device);

// An R8 grid texture of width × height texels, contents zero.
std::shared_ptr<gpu::Texture> create_grid_texture(gpu::Device& device, std::uint32_t width,
                                                  std::uint32_t height);

// Uniform buffer, a view of the current grid texture and the sampler.
std::shared_ptr<gpu::BindGroup> create_globals_bind_group(gpu::Device& device,
                                                          const LayerRenderer& renderer);

std::shared_ptr<gpu::RenderPipeline> create_pipeline(gpu::Device& device,
                                                     const LayerRenderer& renderer,
                                                     ShaderProgram program);

}  // namespace nivora::render
