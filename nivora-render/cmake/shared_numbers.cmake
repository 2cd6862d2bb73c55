# Writes the GLSL constants the shaders share with the C++ side, taken from the
# C++ header that defines them, so the two cannot drift apart: the shape ids,
# the occlusion layers and the length of the rectangle arrays.
# Inputs: HEADER (nivora/core/frame.h), OUTPUT.
file(READ ${HEADER} text)

string(REGEX MATCH "namespace shape {(.*)}  // namespace shape" _ "${text}")
set(ids "${CMAKE_MATCH_1}")
# (Without the semicolons, which would split CMake's list.)
string(REGEX MATCHALL "inline constexpr std::uint32_t [A-Z_]+ = [0-9]+" id_lines "${ids}")
if(NOT id_lines)
  message(FATAL_ERROR "no shape ids found in ${HEADER}")
endif()

set(body "// Generated at build time from nivora/core/frame.h; do not edit.\n")
foreach(line ${id_lines})
  string(REGEX REPLACE "inline constexpr std::uint32_t ([A-Z_]+) = ([0-9]+)" "const uint SHAPE_ID_\\1 = \\2u;\n"
         glsl "${line}")
  string(APPEND body "${glsl}")
endforeach()

foreach(name LAYER_DOCK LAYER_FREE)
  string(REGEX MATCH "inline constexpr float ${name} = ([0-9']+\\.[0-9]+)f;" found "${text}")
  if(NOT found)
    message(FATAL_ERROR "${name} not found in ${HEADER}")
  endif()
  string(REPLACE "'" "" value "${CMAKE_MATCH_1}")
  string(APPEND body "const float ${name} = ${value};\n")
endforeach()

string(REGEX MATCH "inline constexpr std::size_t MAX_SHADER_RECTS = ([0-9]+);" found "${text}")
if(NOT found)
  message(FATAL_ERROR "MAX_SHADER_RECTS not found in ${HEADER}")
endif()
string(APPEND body "const uint MAX_SHADER_RECTS = ${CMAKE_MATCH_1}u;\n")

file(WRITE ${OUTPUT}.tmp "${body}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
