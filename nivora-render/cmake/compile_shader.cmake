# Builds one shader program: prelude + line break + program text, compiled as
# GLSL 450 to SPIR-V for both stages, then translated to GLSL 330 (OpenGL) and
# HLSL shader model 5.0 (Direct3D 11). Any compiler error fails the build.
#
# Programs may #include files relative to the shader folder (the shape families).
#
# Inputs: GLSLANG, SPIRV_CROSS, PRELUDE, PROGRAM, NAME, OUT_DIR, INCLUDE_DIR, and
# GENERATED_DIR (the build's generated includes); optional DEFINE, a preprocessor
# name defined for both stages (how one text makes several programs).
file(READ ${PRELUDE} prelude_text)
file(READ ${PROGRAM} program_text)
set(combined ${OUT_DIR}/${NAME}.glsl)
# The include directive is glslang's extension; it goes right after #version.
string(REPLACE "#version 450\n" "#version 450\n#extension GL_GOOGLE_include_directive : require\n"
       prelude_text "${prelude_text}")
file(WRITE ${combined} "${prelude_text}\n${program_text}")

function(run_checked)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "shader ${NAME}: command failed: ${ARGN}\n${out}${err}")
  endif()
endfunction()

foreach(stage vert frag)
  if(stage STREQUAL "vert")
    set(define -DNIVORA_VERTEX)
  else()
    set(define -DNIVORA_FRAGMENT)
  endif()
  if(DEFINE)
    list(APPEND define -D${DEFINE})
  endif()
  # The OpenGL texts get the render-target uniform (GL rows go bottom-up, so the
  # backend decides per target how clip y maps onto memory rows).
  set(spv_gl ${OUT_DIR}/${NAME}.${stage}.gl.spv)
  run_checked(${GLSLANG} -V -S ${stage} ${define} -DNIVORA_TARGET_UNIFORM -I${INCLUDE_DIR} -I${GENERATED_DIR}
              -o ${spv_gl} ${combined})
  run_checked(${SPIRV_CROSS} ${spv_gl} --version 330 --no-es --no-420pack-extension
              --output ${OUT_DIR}/${NAME}.${stage}.gl330.glsl)
  set(spv ${OUT_DIR}/${NAME}.${stage}.spv)
  run_checked(${GLSLANG} -V -S ${stage} ${define} -I${INCLUDE_DIR} -I${GENERATED_DIR} -o ${spv} ${combined})
  run_checked(${SPIRV_CROSS} ${spv} --hlsl --shader-model 50
              --output ${OUT_DIR}/${NAME}.${stage}.sm50.hlsl)
endforeach()
