#include "gl/gl_objects.h"
#include "nivora/log.h"

namespace nivora::render::gl {

std::shared_ptr<gpu::Buffer> Device::create_buffer(const gpu::BufferDesc& desc) {
  const GLenum target = (desc.usage & gpu::usage::UNIFORM) != 0 ? GL_UNIFORM_BUFFER : GL_ARRAY_BUFFER;
  return bound(std::make_shared<Buffer>(desc.size, target));
}

std::shared_ptr<gpu::Texture> Device::create_texture(const gpu::TextureDesc& desc) {
  return bound(std::make_shared<Texture>(desc));
}

std::shared_ptr<gpu::TextureView> Device::create_view(const std::shared_ptr<gpu::Texture>& texture) {
  return std::make_shared<TextureView>(std::static_pointer_cast<Texture>(texture));
}

std::shared_ptr<gpu::Sampler> Device::create_sampler(const gpu::SamplerDesc& desc) {
  return bound(std::make_shared<Sampler>(desc));
}

std::shared_ptr<gpu::BindGroupLayout> Device::create_bind_group_layout(const gpu::BindGroupLayoutDesc&) {
  return std::make_shared<BindGroupLayout>();
}

std::shared_ptr<gpu::BindGroup> Device::create_bind_group(const gpu::BindGroupDesc& desc) {
  auto group = std::make_shared<BindGroup>();
  group->uniforms = std::static_pointer_cast<Buffer>(desc.uniform_buffer);
  group->texture = std::static_pointer_cast<TextureView>(desc.texture);
  group->sampler = std::static_pointer_cast<Sampler>(desc.sampler);
  return group;
}

std::shared_ptr<gpu::PipelineLayout> Device::create_pipeline_layout(const gpu::PipelineLayoutDesc&) {
  return std::make_shared<PipelineLayout>();
}

std::shared_ptr<gpu::ShaderModule> Device::create_shader_module(const gpu::ShaderModuleDesc& desc) {
  return std::make_shared<ShaderModule>(desc.program);
}

std::shared_ptr<gpu::RenderPipeline> Device::create_render_pipeline(
    const gpu::RenderPipelineDesc& desc) {
  return bound(std::make_shared<RenderPipeline>(desc));
}

std::unique_ptr<gpu::CommandEncoder> Device::create_command_encoder(std::string_view) {
  return std::make_unique<CommandEncoder>();
}

void Queue::write_buffer(gpu::Buffer& buffer, std::uint64_t offset, std::span<const std::byte> bytes) {
  const auto& gl = api();
  auto& target = static_cast<Buffer&>(buffer);
  gl.BindBuffer(GL_COPY_WRITE_BUFFER, target.name);
  gl.BufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(offset),
                   static_cast<GLsizeiptr>(bytes.size()), bytes.data());
  gl.BindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

void Queue::write_texture(gpu::Texture& texture, std::span<const std::byte> bytes,
                          std::uint32_t bytes_per_row, std::uint32_t, std::uint32_t width,
                          std::uint32_t height) {
  const auto& gl = api();
  auto& target = static_cast<Texture&>(texture);
  gl.BindTexture(GL_TEXTURE_2D, target.name);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Only single-byte texels are uploaded (the grid), so a row of bytes is a row of texels.
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(bytes_per_row));
  gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                   GL_RED, GL_UNSIGNED_BYTE, bytes.data());
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  gl.BindTexture(GL_TEXTURE_2D, 0);
}

void Queue::submit(const std::shared_ptr<gpu::CommandBuffer>&) {
  const auto& gl = api();
  gl.Flush();
  for (GLenum error = gl.GetError(); error != GL_NO_ERROR; error = gl.GetError()) {
    log::error(GL_LOG_TARGET, "erro OpenGL {}", hex_code(error));
  }
}

}  // namespace nivora::render::gl
