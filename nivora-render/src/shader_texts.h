// The build-time translated texts of one shader program, embedded in the binary.
#pragma once

#include <string_view>

#include "nivora/render/shader_program.h"

namespace nivora::render {

struct ShaderTexts {
  std::string_view gl330_vertex;
  std::string_view gl330_fragment;
  std::string_view hlsl50_vertex;
  std::string_view hlsl50_fragment;
};

const ShaderTexts& embedded_shader_texts(ShaderProgram program);

}  // namespace nivora::render
