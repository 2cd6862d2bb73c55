// The GPU objects of a LayerRenderer that are created at start and replaced later:
// bind-group layout and groups, grid and terms textures, and the render pipelines
// (the particle programs, the four full-screen passes and their terms programs
// share one state).
#pragma once

#include <cstdint>
#include <memory>

#include "nivora/render/gpu.h"
#include "nivora/render/renderer.h"
#include "nivora/render/shader_program.h"

namespace nivora::render {

// Every resource of the layer on `device`, from scratch: layouts, buffers at
// their initial sizes, sampler, a 1 × 1 grid and bind groups; no pipelines yet.
// The surface is not touched.
Status build_layer_resources(gpu::Device& device, LayerRenderer& renderer);

// An R8 grid texture of width × height texels, contents zero.
gpu::Created<gpu::Texture> create_grid_texture(gpu::Device& device, std::uint32_t width,
                                               std::uint32_t height);

// 16 bits a channel: the passes turn small differences of the noise into lines.
inline constexpr gpu::TextureFormat TERMS_FORMAT = gpu::TextureFormat::rgba16_unorm;

// A terms texture of width × height texels that terms programs draw into and
// passes sample.
gpu::Created<gpu::Texture> create_terms_texture(gpu::Device& device, std::uint32_t width,
                                                std::uint32_t height);

struct BindGroups {
  std::shared_ptr<gpu::BindGroup> pass;   // with `terms` (the placeholder when null)
  std::shared_ptr<gpu::BindGroup> terms;  // with the placeholder, for drawing into `terms`
};

// The renderer's two bind groups over `grid` and `terms`: uniform buffer, the
// grid's view, the sampler and a terms texture.
Result<BindGroups> create_bind_groups(gpu::Device& device, const LayerRenderer& renderer,
                                      const std::shared_ptr<gpu::Texture>& grid,
                                      const std::shared_ptr<gpu::Texture>& terms);

// Fills an empty slot with the program's pipeline; a failure is logged once and
// marks the slot failed so that it is not compiled again.
void compile_into(PipelineSlot& slot, gpu::Device& device, const LayerRenderer& renderer,
                  ShaderProgram program);

// The same for the particle program `program` (see particle_program).
void compile_particles_into(PipelineSlot& slot, gpu::Device& device, const LayerRenderer& renderer,
                            std::uint32_t program);

}  // namespace nivora::render
