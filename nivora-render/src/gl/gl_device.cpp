#include "gl/gl_objects.h"
#include "nivora/log.h"

namespace nivora::render::gl {

namespace {

// Compiles one stage; the driver's message when it does not compile.
Result<GLuint> compile_stage(GLenum stage, std::string_view source) {
  const auto& gl = api();
  GLuint shader = gl.CreateShader(stage);
  const GLchar* text = source.data();
  const auto length = static_cast<GLint>(source.size());
  gl.ShaderSource(shader, 1, &text, &length);
  gl.CompileShader(shader);
  GLint ok = GL_FALSE;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  char message[2048] = {};
  gl.GetShaderInfoLog(shader, sizeof(message), nullptr, message);
  gl.DeleteShader(shader);
  return Error{log::format("shader {} não compilou: {}",
                           stage == GL_VERTEX_SHADER ? "vertex" : "fragment", message)};
}

}  // namespace

Status check_gl_error(const char* what) {
  const GLenum error = api().GetError();
  if (error == GL_NO_ERROR) return Done{};
  // Later errors of the same call say nothing more.
  while (api().GetError() != GL_NO_ERROR) {
  }
  return Error{log::format("{}: erro OpenGL {}", what, hex_code(error))};
}

gpu::Created<gpu::Buffer> Device::create_buffer(const gpu::BufferDesc& desc) {
  const GLenum target = (desc.usage & gpu::usage::UNIFORM) != 0 ? GL_UNIFORM_BUFFER : GL_ARRAY_BUFFER;
  // An earlier error is not this buffer's.
  if (auto earlier = check_gl_error("antes"); !earlier.ok()) {
    log::debug(GL_LOG_TARGET, "erro anterior ignorado: {}", earlier.error());
  }
  auto buffer = bound(std::make_shared<Buffer>(desc.size, target));
  if (auto checked = check_gl_error("buffer"); !checked.ok()) return checked.failure();
  return buffer;
}

gpu::Created<gpu::Texture> Device::create_texture(const gpu::TextureDesc& desc) {
  if (auto earlier = check_gl_error("antes"); !earlier.ok()) {
    log::debug(GL_LOG_TARGET, "erro anterior ignorado: {}", earlier.error());
  }
  auto texture = bound(std::make_shared<Texture>(desc));
  if (auto checked = check_gl_error("textura"); !checked.ok()) return checked.failure();
  return texture;
}

gpu::Created<gpu::TextureView> Device::create_view(const std::shared_ptr<gpu::Texture>& texture) {
  return std::make_shared<TextureView>(std::static_pointer_cast<Texture>(texture));
}

gpu::Created<gpu::Sampler> Device::create_sampler(const gpu::SamplerDesc& desc) {
  return bound(std::make_shared<Sampler>(desc));
}

gpu::Created<gpu::BindGroupLayout> Device::create_bind_group_layout(const gpu::BindGroupLayoutDesc&) {
  return std::make_shared<BindGroupLayout>();
}

gpu::Created<gpu::BindGroup> Device::create_bind_group(const gpu::BindGroupDesc& desc) {
  if (auto complete = gpu::check_complete(desc); !complete.ok()) return complete.failure();
  auto group = std::make_shared<BindGroup>();
  group->uniforms = std::static_pointer_cast<Buffer>(desc.uniform_buffer);
  group->texture = std::static_pointer_cast<TextureView>(desc.texture);
  group->sampler = std::static_pointer_cast<Sampler>(desc.sampler);
  group->terms = std::static_pointer_cast<TextureView>(desc.terms);
  return group;
}

gpu::Created<gpu::PipelineLayout> Device::create_pipeline_layout(const gpu::PipelineLayoutDesc&) {
  return std::make_shared<PipelineLayout>();
}

gpu::Created<gpu::ShaderModule> Device::create_shader_module(const gpu::ShaderModuleDesc& desc) {
  const gpu::ShaderSource* glsl = nullptr;
  for (const gpu::ShaderSource& source : desc.sources) {
    if (source.language == gpu::ShaderLanguage::glsl330) glsl = &source;
  }
  if (glsl == nullptr) return Error{"nenhum shader em GLSL 330"};
  auto vertex = compile_stage(GL_VERTEX_SHADER, glsl->vertex);
  if (!vertex.ok()) return Error{vertex.error()};
  auto module = bound(std::make_shared<ShaderModule>());
  module->vertex = vertex.value();
  auto fragment = compile_stage(GL_FRAGMENT_SHADER, glsl->fragment);
  if (!fragment.ok()) return Error{fragment.error()};
  module->fragment = fragment.value();
  return module;
}

gpu::Created<gpu::RenderPipeline> Device::create_render_pipeline(const gpu::RenderPipelineDesc& desc) {
  const auto& gl = api();
  const auto& module = static_cast<const ShaderModule&>(*desc.module);
  auto pipeline = bound(std::make_shared<RenderPipeline>());
  pipeline->topology = desc.topology == gpu::Topology::triangle_strip ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
  pipeline->vertex_buffers = desc.vertex_buffers;
  pipeline->program = gl.CreateProgram();
  gl.AttachShader(pipeline->program, module.vertex);
  gl.AttachShader(pipeline->program, module.fragment);
  gl.LinkProgram(pipeline->program);
  GLint ok = GL_FALSE;
  gl.GetProgramiv(pipeline->program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    char message[2048] = {};
    gl.GetProgramInfoLog(pipeline->program, sizeof(message), nullptr, message);
    return Error{log::format("programa não ligado: {}", message)};
  }
  bind_program_resources(pipeline->program);
  pipeline->clip_y_sign_location =
      gl.GetUniformLocation(pipeline->program, "nivora_target.clip_y_sign");
  gl.GenVertexArrays(1, &pipeline->vertex_array);
  return pipeline;
}

std::shared_ptr<gpu::CommandEncoder> Device::create_command_encoder(std::string_view) {
  // OpenGL runs the commands as they are recorded: the GPU time runs from here to the submit.
  timer_->begin();
  if (!encoder_ || encoder_.use_count() > 1) encoder_ = std::make_shared<CommandEncoder>();
  return encoder_;
}

Status Device::health() const {
  if (!health_.ok() || api().GetGraphicsResetStatus == nullptr) return health_;
  const GLenum status = api().GetGraphicsResetStatus();
  if (status != GL_NO_ERROR) {
    health_ = fail(log::format("contexto OpenGL reiniciado ({})", hex_code(status)),
                   ErrorCode::device_lost);
  }
  return health_;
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
  timer_->end();
  gl.Flush();
  for (GLenum error = gl.GetError(); error != GL_NO_ERROR; error = gl.GetError()) {
    log::error(GL_LOG_TARGET, "erro OpenGL {}", hex_code(error));
  }
}

std::optional<std::chrono::nanoseconds> Queue::take_gpu_time() { return timer_->take_finished(); }

}  // namespace nivora::render::gl
