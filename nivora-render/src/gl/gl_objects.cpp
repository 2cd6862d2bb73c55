#include "gl/gl_objects.h"

#include <string>
#include <string_view>
#include <vector>

#include "nivora/log.h"

namespace nivora::render::gl {
namespace {

struct PixelFormat {
  GLint internal;
  GLenum format;
  std::uint32_t bytes_per_texel;
};

PixelFormat pixel_format(gpu::TextureFormat format) {
  switch (format) {
    case gpu::TextureFormat::r8_unorm: return {GL_R8, GL_RED, 1};
    case gpu::TextureFormat::rgba16_unorm: return {GL_RGBA16, GL_RGBA, 4};
    case gpu::TextureFormat::rgba8_unorm_srgb: return {GL_SRGB8_ALPHA8, GL_RGBA, 4};
    default: return {GL_RGBA8, GL_RGBA, 4};
  }
}

}  // namespace

// GLSL 330 has no binding qualifiers, so the program is told where to look.
void bind_program_resources(GLuint linked) {
  const auto& gl = api();
  const GLuint block = gl.GetUniformBlockIndex(linked, "Globals");
  if (block != GL_INVALID_INDEX) gl.UniformBlockBinding(linked, block, 0);
  gl.UseProgram(linked);
  GLint uniforms = 0;
  gl.GetProgramiv(linked, GL_ACTIVE_UNIFORMS, &uniforms);
  for (GLint i = 0; i < uniforms; ++i) {
    char name[256] = {};
    GLint array_size = 0;
    GLenum type = 0;
    gl.GetActiveUniform(linked, static_cast<GLuint>(i), sizeof(name), nullptr, &array_size, &type,
                        name);
    if (type != GL_SAMPLER_2D) continue;
    // The translator names each texture-and-sampler pair after both; the terms
    // texture has its own unit.
    const bool terms = std::string_view(name).find(TERMS_TEXTURE_NAME) != std::string_view::npos;
    gl.Uniform1i(gl.GetUniformLocation(linked, name), terms ? TERMS_TEXTURE_UNIT : GRID_TEXTURE_UNIT);
  }
  gl.UseProgram(0);
}

Buffer::Buffer(std::uint64_t size, GLenum target) : size_(size) {
  const auto& gl = api();
  gl.GenBuffers(1, &name);
  gl.BindBuffer(target, name);
  gl.BufferData(target, static_cast<GLsizeiptr>(size), nullptr, GL_DYNAMIC_DRAW);
  gl.BindBuffer(target, 0);
}

namespace {
thread_local const Context* current_context = nullptr;
}  // namespace

Context::~Context() {
  if (current_context == this) current_context = nullptr;
}

void Context::became_current() { current_context = this; }

bool Context::is_current() const { return current_context == this; }

Buffer::~Buffer() {
  if (context && context->is_current()) api().DeleteBuffers(1, &name);
}

Texture::Texture(const gpu::TextureDesc& desc)
    : format(desc.format), width_(desc.width), height_(desc.height) {
  const auto& gl = api();
  const PixelFormat pf = pixel_format(desc.format);
  // New textures start out zero, not undefined.
  const std::vector<std::uint8_t> zeros(std::size_t{desc.width} * desc.height * pf.bytes_per_texel);
  gl.GenTextures(1, &name);
  gl.BindTexture(GL_TEXTURE_2D, name);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.TexImage2D(GL_TEXTURE_2D, 0, pf.internal, static_cast<GLsizei>(desc.width),
                static_cast<GLsizei>(desc.height), 0, pf.format, GL_UNSIGNED_BYTE, zeros.data());
  gl.BindTexture(GL_TEXTURE_2D, 0);
}

Texture::~Texture() {
  if (!context || !context->is_current()) return;
  const auto& gl = api();
  if (framebuffer_ != 0) gl.DeleteFramebuffers(1, &framebuffer_);
  gl.DeleteTextures(1, &name);
}

GLuint Texture::framebuffer() {
  if (framebuffer_ != 0) return framebuffer_;
  const auto& gl = api();
  gl.GenFramebuffers(1, &framebuffer_);
  gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
  const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    log::error(GL_LOG_TARGET, "framebuffer incompleto: {}", hex_code(status));
  }
  return framebuffer_;
}

Sampler::Sampler(const gpu::SamplerDesc& desc) {
  const auto& gl = api();
  const auto filter = [](gpu::FilterMode mode) {
    return mode == gpu::FilterMode::linear ? GL_LINEAR : GL_NEAREST;
  };
  GLint min_filter = GL_NEAREST_MIPMAP_NEAREST;
  if (desc.min_filter == gpu::FilterMode::linear) {
    min_filter = desc.mipmap_filter == gpu::FilterMode::linear ? GL_LINEAR_MIPMAP_LINEAR
                                                               : GL_LINEAR_MIPMAP_NEAREST;
  } else if (desc.mipmap_filter == gpu::FilterMode::linear) {
    min_filter = GL_NEAREST_MIPMAP_LINEAR;
  }
  const GLint wrap = desc.clamp_to_edge ? GL_CLAMP_TO_EDGE : GL_REPEAT;
  gl.GenSamplers(1, &name);
  gl.SamplerParameteri(name, GL_TEXTURE_WRAP_S, wrap);
  gl.SamplerParameteri(name, GL_TEXTURE_WRAP_T, wrap);
  gl.SamplerParameteri(name, GL_TEXTURE_WRAP_R, wrap);
  gl.SamplerParameteri(name, GL_TEXTURE_MAG_FILTER, filter(desc.mag_filter));
  gl.SamplerParameteri(name, GL_TEXTURE_MIN_FILTER, min_filter);
  gl.SamplerParameterf(name, GL_TEXTURE_MIN_LOD, desc.lod_min);
  gl.SamplerParameterf(name, GL_TEXTURE_MAX_LOD, desc.lod_max);
}

Sampler::~Sampler() {
  if (context && context->is_current()) api().DeleteSamplers(1, &name);
}

RenderPipeline::~RenderPipeline() {
  if (!context || !context->is_current()) return;
  const auto& gl = api();
  gl.DeleteVertexArrays(1, &vertex_array);
  gl.DeleteProgram(program);
}

ShaderModule::~ShaderModule() {
  if (!context || !context->is_current()) return;
  const auto& gl = api();
  gl.DeleteShader(vertex);
  gl.DeleteShader(fragment);
}

void RenderPass::begin(const gpu::RenderPassDesc& desc) {
  const auto& gl = api();
  pipeline_.reset();
  vertex_buffer_.reset();
  vertex_offset_ = 0;
  auto& target = *static_cast<const TextureView&>(*desc.target).texture;
  clip_y_sign_ = TEXTURE_CLIP_Y_SIGN;
  gl.BindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
  gl.Disable(GL_SCISSOR_TEST);
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_CULL_FACE);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.ClearColor(static_cast<GLfloat>(desc.clear.r), static_cast<GLfloat>(desc.clear.g),
                static_cast<GLfloat>(desc.clear.b), static_cast<GLfloat>(desc.clear.a));
  gl.Clear(GL_COLOR_BUFFER_BIT);
  // Premultiplied-alpha "over" for colour and alpha alike.
  gl.Enable(GL_BLEND);
  gl.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
}

// The shaders negate clip y for texture targets, so viewport row 0 is the frame's top row.
void RenderPass::set_viewport(float x, float y, float width, float height, float min_depth,
                              float max_depth) {
  const auto& gl = api();
  gl.Viewport(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
              static_cast<GLsizei>(height));
  gl.DepthRange(min_depth, max_depth);
}

void RenderPass::set_bind_group(std::uint32_t, const std::shared_ptr<gpu::BindGroup>& group) {
  const auto& gl = api();
  const auto& bound = static_cast<const BindGroup&>(*group);
  gl.BindBufferBase(GL_UNIFORM_BUFFER, 0, bound.uniforms->name);
  gl.ActiveTexture(GL_TEXTURE0 + GRID_TEXTURE_UNIT);
  gl.BindTexture(GL_TEXTURE_2D, bound.texture->texture->name);
  gl.BindSampler(GRID_TEXTURE_UNIT, bound.sampler->name);
  gl.ActiveTexture(GL_TEXTURE0 + TERMS_TEXTURE_UNIT);
  gl.BindTexture(GL_TEXTURE_2D, bound.terms->texture->name);
  gl.BindSampler(TERMS_TEXTURE_UNIT, bound.sampler->name);
  gl.ActiveTexture(GL_TEXTURE0 + GRID_TEXTURE_UNIT);
}

void RenderPass::set_pipeline(const std::shared_ptr<gpu::RenderPipeline>& pipeline) {
  const auto& gl = api();
  pipeline_ = std::static_pointer_cast<RenderPipeline>(pipeline);
  gl.UseProgram(pipeline_->program);
  if (pipeline_->clip_y_sign_location >= 0) gl.Uniform1f(pipeline_->clip_y_sign_location, clip_y_sign_);
}

void RenderPass::set_vertex_buffer(std::uint32_t, const std::shared_ptr<gpu::Buffer>& buffer,
                                   std::uint64_t offset, std::uint64_t) {
  vertex_buffer_ = std::static_pointer_cast<Buffer>(buffer);
  vertex_offset_ = offset;
}

void RenderPass::draw(std::uint32_t vertex_count, std::uint32_t instance_count,
                      std::uint32_t first_vertex, std::uint32_t first_instance) {
  const auto& gl = api();
  gl.BindVertexArray(pipeline_->vertex_array);
  if (!pipeline_->vertex_buffers.empty() && vertex_buffer_) {
    const gpu::InstanceBufferLayout& layout = pipeline_->vertex_buffers.front();
    // GL 3.3 has no base instance: start the attributes at the first instance instead.
    const std::uint64_t base = vertex_offset_ + std::uint64_t{first_instance} * layout.stride;
    gl.BindBuffer(GL_ARRAY_BUFFER, vertex_buffer_->name);
    for (const gpu::VertexAttribute& a : layout.attributes) {
      const void* at = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(base + a.offset));
      const auto stride = static_cast<GLsizei>(layout.stride);
      gl.EnableVertexAttribArray(a.location);
      switch (a.format) {
        case gpu::VertexFormat::uint32:
          gl.VertexAttribIPointer(a.location, 1, GL_UNSIGNED_INT, stride, at);
          break;
        case gpu::VertexFormat::float32:
          gl.VertexAttribPointer(a.location, 1, GL_FLOAT, GL_FALSE, stride, at);
          break;
        case gpu::VertexFormat::float32x2:
          gl.VertexAttribPointer(a.location, 2, GL_FLOAT, GL_FALSE, stride, at);
          break;
        case gpu::VertexFormat::float32x4:
          gl.VertexAttribPointer(a.location, 4, GL_FLOAT, GL_FALSE, stride, at);
          break;
      }
      gl.VertexAttribDivisor(a.location, 1);
    }
  }
  gl.DrawArraysInstanced(pipeline_->topology, static_cast<GLint>(first_vertex),
                         static_cast<GLsizei>(vertex_count), static_cast<GLsizei>(instance_count));
}

void RenderPass::end() {
  const auto& gl = api();
  gl.BindVertexArray(0);
  gl.UseProgram(0);
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  pipeline_.reset();
  vertex_buffer_.reset();
}

std::shared_ptr<gpu::RenderPass> CommandEncoder::begin_render_pass(const gpu::RenderPassDesc& desc) {
  if (!pass_ || pass_.use_count() > 1) pass_ = std::make_shared<RenderPass>();
  pass_->begin(desc);
  return pass_;
}

std::shared_ptr<gpu::CommandBuffer> CommandEncoder::finish() {
  if (!commands_ || commands_.use_count() > 1) commands_ = std::make_shared<CommandBuffer>();
  return commands_;
}

}  // namespace nivora::render::gl
