// The GPU objects of a LayerRenderer that are created at start and replaced later:
// bind-group layout and group, grid texture, and the render pipelines (the
// particle program and the four full-screen passes share one state).
#pragma once

#include <cstdint>
#include <memory>

#include "nivora/render/gpu.h"
#include "nivora/render/renderer.h"
#include "nivora/render/shader_program.h"

namespace nivora::render {

// Every resource of the layer on `device`, from scratch: layouts, buffers at
// their initial sizes, sampler, a 1 × 1 grid, bind group, and the particle
// pipeline (a failed one is logged and left failed). The surface is not touched.
Status build_layer_resources(gpu::Device& device, LayerRenderer& renderer);

// An R8 grid texture of width × height texels, contents zero.
gpu::Created<gpu::Texture> create_grid_texture(gpu::Device& device, std::uint32_t width,
                                               std::uint32_t height);

// Uniform buffer, a view of `grid` and the sampler.
gpu::Created<gpu::BindGroup> create_globals_bind_group(gpu::Device& device,
                                                       const LayerRenderer& renderer,
                                                       const std::shared_ptr<gpu::Texture>& grid);

// Fills an empty slot with the program's pipeline; a failure is logged once and
// marks the slot failed so that it is not compiled again.
void compile_into(PipelineSlot& slot, gpu::Device& device, const LayerRenderer& renderer,
                  ShaderProgram program);

}  // namespace nivora::render
