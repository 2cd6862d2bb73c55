// The OpenGL objects behind the gpu interface.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <EGL/egl.h>

#include "gl/gl_functions.h"
#include "nivora/render/gpu.h"

namespace nivora::render::gl {

inline constexpr const char* GL_LOG_TARGET = "gpu::gl";

// "0x0502"-style text for GL and EGL status codes in log lines.
inline std::string hex_code(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%04X", value);
  return text;
}

// The EGL display and the one GL context. Every GL object keeps it alive, so
// objects released late (a surface outliving its context owner) still have a
// current context to be deleted in.
struct Display {
  EGLDisplay display = EGL_NO_DISPLAY;
  ~Display();
};

struct Context {
  std::shared_ptr<Display> display;
  EGLContext context = EGL_NO_CONTEXT;
  ~Context();
};

class Buffer final : public gpu::Buffer {
public:
  std::shared_ptr<Context> context;  // released after the object
  Buffer(std::uint64_t size, GLenum target);
  ~Buffer() override;
  std::uint64_t size() const override { return size_; }
  GLuint name = 0;

private:
  std::uint64_t size_;
};

class Texture final : public gpu::Texture {
public:
  std::shared_ptr<Context> context;  // released after the object
  explicit Texture(const gpu::TextureDesc& desc);
  ~Texture() override;
  std::uint32_t width() const override { return width_; }
  std::uint32_t height() const override { return height_; }
  // The framebuffer that renders into this texture, created on first use.
  GLuint framebuffer();
  GLuint name = 0;
  gpu::TextureFormat format;

private:
  std::uint32_t width_;
  std::uint32_t height_;
  GLuint framebuffer_ = 0;
};

class TextureView final : public gpu::TextureView {
public:
  explicit TextureView(std::shared_ptr<Texture> t) : texture(std::move(t)) {}
  std::uint32_t width() const override { return texture->width(); }
  std::uint32_t height() const override { return texture->height(); }
  std::shared_ptr<Texture> texture;
};

class Sampler final : public gpu::Sampler {
public:
  std::shared_ptr<Context> context;  // released after the object
  explicit Sampler(const gpu::SamplerDesc& desc);
  ~Sampler() override;
  GLuint name = 0;
};

class BindGroupLayout final : public gpu::BindGroupLayout {};
class PipelineLayout final : public gpu::PipelineLayout {};
class CommandBuffer final : public gpu::CommandBuffer {};

class BindGroup final : public gpu::BindGroup {
public:
  std::shared_ptr<Buffer> uniforms;
  std::shared_ptr<TextureView> texture;
  std::shared_ptr<Sampler> sampler;
};

class ShaderModule final : public gpu::ShaderModule {
public:
  explicit ShaderModule(ShaderProgram p) : program(p) {}
  ShaderProgram program;
};

class RenderPipeline final : public gpu::RenderPipeline {
public:
  std::shared_ptr<Context> context;  // released after the object
  explicit RenderPipeline(const gpu::RenderPipelineDesc& desc);
  ~RenderPipeline() override;
  GLuint program = 0;
  GLuint vertex_array = 0;
  GLenum topology = GL_TRIANGLES;
  std::vector<gpu::InstanceBufferLayout> vertex_buffers;
};

class RenderPass final : public gpu::RenderPass {
public:
  explicit RenderPass(const gpu::RenderPassDesc& desc);
  void set_viewport(float x, float y, float width, float height, float min_depth,
                    float max_depth) override;
  void set_bind_group(std::uint32_t index, const std::shared_ptr<gpu::BindGroup>& group) override;
  void set_pipeline(const std::shared_ptr<gpu::RenderPipeline>& pipeline) override;
  void set_vertex_buffer(std::uint32_t slot, const std::shared_ptr<gpu::Buffer>& buffer,
                         std::uint64_t offset, std::uint64_t size) override;
  void draw(std::uint32_t vertex_count, std::uint32_t instance_count, std::uint32_t first_vertex,
            std::uint32_t first_instance) override;
  void end() override;

private:
  std::shared_ptr<RenderPipeline> pipeline_;
  std::shared_ptr<Buffer> vertex_buffer_;
  std::uint64_t vertex_offset_ = 0;
};

// OpenGL runs commands as they are recorded, so the encoder only frames them.
class CommandEncoder final : public gpu::CommandEncoder {
public:
  std::unique_ptr<gpu::RenderPass> begin_render_pass(const gpu::RenderPassDesc& desc) override;
  std::shared_ptr<gpu::CommandBuffer> finish() override;
};

class Device final : public gpu::Device {
public:
  explicit Device(std::shared_ptr<Context> context) : context_(std::move(context)) {}
  std::shared_ptr<gpu::Buffer> create_buffer(const gpu::BufferDesc& desc) override;
  std::shared_ptr<gpu::Texture> create_texture(const gpu::TextureDesc& desc) override;
  std::shared_ptr<gpu::TextureView> create_view(const std::shared_ptr<gpu::Texture>& texture) override;
  std::shared_ptr<gpu::Sampler> create_sampler(const gpu::SamplerDesc& desc) override;
  std::shared_ptr<gpu::BindGroupLayout> create_bind_group_layout(
      const gpu::BindGroupLayoutDesc& desc) override;
  std::shared_ptr<gpu::BindGroup> create_bind_group(const gpu::BindGroupDesc& desc) override;
  std::shared_ptr<gpu::PipelineLayout> create_pipeline_layout(
      const gpu::PipelineLayoutDesc& desc) override;
  std::shared_ptr<gpu::ShaderModule> create_shader_module(const gpu::ShaderModuleDesc& desc) override;
  std::shared_ptr<gpu::RenderPipeline> create_render_pipeline(
      const gpu::RenderPipelineDesc& desc) override;
  std::unique_ptr<gpu::CommandEncoder> create_command_encoder(std::string_view label) override;

private:
  template <typename T>
  std::shared_ptr<T> bound(std::shared_ptr<T> object) const {
    object->context = context_;
    return object;
  }
  std::shared_ptr<Context> context_;
};

class Queue final : public gpu::Queue {
public:
  void write_buffer(gpu::Buffer& buffer, std::uint64_t offset,
                    std::span<const std::byte> bytes) override;
  void write_texture(gpu::Texture& texture, std::span<const std::byte> bytes,
                     std::uint32_t bytes_per_row, std::uint32_t rows_per_image,
                     std::uint32_t width, std::uint32_t height) override;
  void submit(const std::shared_ptr<gpu::CommandBuffer>& commands) override;
};

}  // namespace nivora::render::gl
