// The five shader programs and the pass numbers that select them.
#pragma once

#include <cstdint>
#include <optional>

namespace nivora::render {

enum class ShaderProgram : std::uint8_t { particles, frost, aurora, tide, mist };

// The full-screen program for a FrameOutput pass number; nothing for 255 or an unknown pass.
std::optional<ShaderProgram> full_screen_program(std::uint8_t pass);

}  // namespace nivora::render
