#include "nivora/render/shader_program.h"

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

}  // namespace nivora::render
