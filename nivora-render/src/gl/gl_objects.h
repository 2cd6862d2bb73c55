// The OpenGL objects behind the gpu interface.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gl/gl_functions.h"
#include "gl/gpu_timer.h"
#include "nivora/render/gpu.h"

namespace nivora::render::gl {

inline constexpr const char* GL_LOG_TARGET = "gpu::gl";

// "0x0502"-style text for GL and EGL status codes in log lines.
inline std::string hex_code(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%04X", value);
  return text;
}

// The one GL context, made by a context API (EGL, WGL) and current on the
// rendering thread. Every GL object keeps it alive, so objects released late
// (a surface outliving its context owner) still have a current context to be
// deleted in.
class Context {
public:
  virtual ~Context();
  // Marks this context as the one current on this thread; the context API calls
  // it after making the context current.
  void became_current();
  // True when this is the current context: GL names of other contexts must not
  // be deleted here, they would hit this context's objects of the same number.
  // (A context that is gone frees its objects itself.)
  bool is_current() const;
};

// Render targets are textures. Their memory row 0 holds the frame's top row, as
// read-back and presentation expect, so the shaders negate clip y for them (GL
// puts clip y = +1 at the highest row).
inline constexpr float TEXTURE_CLIP_Y_SIGN = -1.0f;

// Fails with the first GL error raised since the last check, if any.
Status check_gl_error(const char* what);

// Texture units: the grid (and any other texture a program samples) on one, the
// terms texture, found by its name in the program, on the other.
inline constexpr GLint GRID_TEXTURE_UNIT = 0;
inline constexpr GLint TERMS_TEXTURE_UNIT = 1;
inline constexpr std::string_view TERMS_TEXTURE_NAME = "terms_tex";

// Points a linked program's uniform block at binding 0 and its samplers at their units.
void bind_program_resources(GLuint program);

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
  std::shared_ptr<TextureView> terms;
};

// Both stages compiled; the pipeline links them.
class ShaderModule final : public gpu::ShaderModule {
public:
  std::shared_ptr<Context> context;  // released after the object
  ~ShaderModule() override;
  GLuint vertex = 0;
  GLuint fragment = 0;
};

class RenderPipeline final : public gpu::RenderPipeline {
public:
  std::shared_ptr<Context> context;  // released after the object
  ~RenderPipeline() override;
  GLuint program = 0;
  GLuint vertex_array = 0;
  GLint clip_y_sign_location = -1;  // the target uniform; -1 when a program does not read it
  GLenum topology = GL_TRIANGLES;
  std::vector<gpu::InstanceBufferLayout> vertex_buffers;
};

class RenderPass final : public gpu::RenderPass {
public:
  void begin(const gpu::RenderPassDesc& desc);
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
  float clip_y_sign_ = TEXTURE_CLIP_Y_SIGN;
};

// OpenGL runs commands as they are recorded, so the encoder only frames them.
// The pass and command buffer objects are handed out again once released.
class CommandEncoder final : public gpu::CommandEncoder {
public:
  std::shared_ptr<gpu::RenderPass> begin_render_pass(const gpu::RenderPassDesc& desc) override;
  std::shared_ptr<gpu::CommandBuffer> finish() override;

private:
  std::shared_ptr<RenderPass> pass_;
  std::shared_ptr<CommandBuffer> commands_;
};

class Device final : public gpu::Device {
public:
  Device(std::shared_ptr<Context> context, std::shared_ptr<GpuTimer> timer)
      : context_(std::move(context)), timer_(std::move(timer)) {}
  gpu::Created<gpu::Buffer> create_buffer(const gpu::BufferDesc& desc) override;
  gpu::Created<gpu::Texture> create_texture(const gpu::TextureDesc& desc) override;
  gpu::Created<gpu::TextureView> create_view(const std::shared_ptr<gpu::Texture>& texture) override;
  gpu::Created<gpu::Sampler> create_sampler(const gpu::SamplerDesc& desc) override;
  gpu::Created<gpu::BindGroupLayout> create_bind_group_layout(
      const gpu::BindGroupLayoutDesc& desc) override;
  gpu::Created<gpu::BindGroup> create_bind_group(const gpu::BindGroupDesc& desc) override;
  gpu::Created<gpu::PipelineLayout> create_pipeline_layout(
      const gpu::PipelineLayoutDesc& desc) override;
  gpu::Created<gpu::ShaderModule> create_shader_module(const gpu::ShaderModuleDesc& desc) override;
  gpu::Created<gpu::RenderPipeline> create_render_pipeline(
      const gpu::RenderPipelineDesc& desc) override;
  std::shared_ptr<gpu::CommandEncoder> create_command_encoder(std::string_view label) override;
  // A context reset (where the driver reports resets) loses the device for good.
  Status health() const override;

private:
  template <typename T>
  std::shared_ptr<T> bound(std::shared_ptr<T> object) const {
    object->context = context_;
    return object;
  }
  std::shared_ptr<Context> context_;
  std::shared_ptr<GpuTimer> timer_;  // times from the encoder to the submit
  std::shared_ptr<CommandEncoder> encoder_;
  mutable Status health_ = Done{};
};

class Queue final : public gpu::Queue {
public:
  explicit Queue(std::shared_ptr<GpuTimer> timer) : timer_(std::move(timer)) {}
  void write_buffer(gpu::Buffer& buffer, std::uint64_t offset,
                    std::span<const std::byte> bytes) override;
  void write_texture(gpu::Texture& texture, std::span<const std::byte> bytes,
                     std::uint32_t bytes_per_row, std::uint32_t rows_per_image,
                     std::uint32_t width, std::uint32_t height) override;
  void submit(const std::shared_ptr<gpu::CommandBuffer>& commands) override;
  std::optional<std::chrono::nanoseconds> take_gpu_time() override;

private:
  std::shared_ptr<GpuTimer> timer_;
};

}  // namespace nivora::render::gl
