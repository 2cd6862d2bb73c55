#include "nivora/render/shader_program.h"

#include <cstddef>

#include "nivora/core/frame.h"

namespace nivora::render {

std::optional<ShaderProgram> full_screen_program(std::uint8_t pass) {
  switch (pass) {
    case PASS_FROST: return ShaderProgram::frost;
    case PASS_AURORA: return ShaderProgram::aurora;
    case PASS_TIDE: return ShaderProgram::tide;
    case PASS_MIST: return ShaderProgram::mist;
    default: return std::nullopt;
  }
}

std::optional<ShaderProgram> terms_program(std::uint8_t pass) {
  switch (pass) {
    case PASS_FROST: return ShaderProgram::frost_terms;
    case PASS_AURORA: return ShaderProgram::aurora_terms;
    case PASS_TIDE: return ShaderProgram::tide_terms;
    case PASS_MIST: return ShaderProgram::mist_terms;
    default: return std::nullopt;
  }
}

bool draws_terms(ShaderProgram program) {
  switch (program) {
    case ShaderProgram::frost_terms:
    case ShaderProgram::aurora_terms:
    case ShaderProgram::tide_terms:
    case ShaderProgram::mist_terms: return true;
    default: return false;
  }
}

std::uint32_t particle_program(std::uint32_t shape) { return shape < shape::COUNT ? shape : shape::DROPLET; }

gpu::InstanceBufferLayout particle_instance_layout() {
  using gpu::VertexFormat;
  namespace at = vertex_attribute;
  return {static_cast<std::uint32_t>(sizeof(Instance)),
          {
              {at::POS, VertexFormat::float32x2, offsetof(Instance, pos)},
              {at::SIZE, VertexFormat::float32, offsetof(Instance, size)},
              {at::ROT, VertexFormat::float32, offsetof(Instance, rot)},
              {at::COLOR, VertexFormat::float32x4, offsetof(Instance, color)},
              {at::SHAPE, VertexFormat::uint32, offsetof(Instance, shape)},
              {at::SEED, VertexFormat::float32, offsetof(Instance, seed)},
              {at::AUX, VertexFormat::float32, offsetof(Instance, aux)},
              {at::LAYER, VertexFormat::float32, offsetof(Instance, layer)},
          }};
}

}  // namespace nivora::render
