#include "layer_resources.h"

#include <cstddef>

namespace nivora::render {
namespace {

// The Instance record as the particle program's per-instance vertex buffer.
gpu::InstanceBufferLayout instance_layout() {
  using gpu::VertexFormat;
  return {static_cast<std::uint32_t>(sizeof(Instance)),
          {
              {0, VertexFormat::float32x2, offsetof(Instance, pos)},
              {1, VertexFormat::float32, offsetof(Instance, size)},
              {2, VertexFormat::float32, offsetof(Instance, rot)},
              {3, VertexFormat::float32x4, offsetof(Instance, color)},
              {4, VertexFormat::uint32, offsetof(Instance, shape)},
              {5, VertexFormat::float32, offsetof(Instance, seed)},
              {6, VertexFormat::float32, offsetof(Instance, aux)},
              {7, VertexFormat::float32, offsetof(Instance, layer)},
          }};
}

}  // namespace

std::shared_ptr<gpu::BindGroupLayout> create_globals_layout(gpu::Device& device) {
  using gpu::BindingKind;
  return device.create_bind_group_layout(
      {"nivora globals",
       {
           {0, BindingKind::uniform_buffer, gpu::stage::VERTEX | gpu::stage::FRAGMENT},
           {1, BindingKind::float_texture_2d, gpu::stage::FRAGMENT},
           {2, BindingKind::filtering_sampler, gpu::stage::FRAGMENT},
       }});
}

std::shared_ptr<gpu::Texture> create_grid_texture(gpu::Device& device, std::uint32_t width,
                                                  std::uint32_t height) {
  gpu::TextureDesc desc;
  desc.label = "grid";
  desc.width = width;
  desc.height = height;
  desc.format = gpu::TextureFormat::r8_unorm;
  desc.usage = gpu::usage::COPY_DST | gpu::usage::TEXTURE_BINDING;
  return device.create_texture(desc);
}

std::shared_ptr<gpu::BindGroup> create_globals_bind_group(gpu::Device& device,
                                                          const LayerRenderer& renderer) {
  return device.create_bind_group({"nivora", renderer.bind_group_layout, renderer.uniform_buffer,
                                   device.create_view(renderer.grid_texture), renderer.sampler});
}

std::shared_ptr<gpu::RenderPipeline> create_pipeline(gpu::Device& device,
                                                     const LayerRenderer& renderer,
                                                     ShaderProgram program) {
  const bool particles = program == ShaderProgram::particles;
  gpu::RenderPipelineDesc desc;
  desc.label = "nivora pipeline";
  desc.layout = renderer.pipeline_layout;
  desc.module = device.create_shader_module({"nivora shader", program});
  desc.vertex_entry = particles ? "vs_main" : "vs_full";
  desc.fragment_entry = "fs_main";
  if (particles) desc.vertex_buffers.push_back(instance_layout());
  desc.topology = particles ? gpu::Topology::triangle_strip : gpu::Topology::triangle_list;
  desc.target_format = renderer.format;
  return device.create_render_pipeline(desc);
}

}  // namespace nivora::render
