# Reads the HLSL texts the Direct3D 11 backend compiles back into GLSL 330 through
# an independent HLSL front end: glslang's HLSL mode to SPIR-V, then spirv-cross.
# The OpenGL backend can then draw what the HLSL says, for comparison with what
# the GLSL path draws.
#
# Direct3D matches vertex inputs and stage interfaces by semantic (TEXCOORD<n>);
# glslang numbers them by declaration order instead, so each TEXCOORD<n> member
# is given location n first. The stage interface is renamed by location so the
# two GLSL stages link by name, as GLSL 330 requires. Only a texture target is
# drawn to, so clip y is flipped once for all (the GLSL path's per-target
# uniform with the value it has there).
#
# Inputs: GLSLANG, SPIRV_CROSS, NAME, IN_DIR (NAME.{vert,frag}.sm50.hlsl), OUT_DIR.
# Outputs: OUT_DIR/NAME.{vert,frag}.hlsl330.glsl
function(run_checked)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "HLSL of ${NAME}: command failed: ${ARGN}\n${out}${err}")
  endif()
endfunction()

# More than any program's stage interface.
set(_max_locations 16)
set(_rename_out)
set(_rename_in)
math(EXPR _last "${_max_locations} - 1")
foreach(location RANGE ${_last})
  list(APPEND _rename_out --rename-interface-variable out ${location} nivora_stage_${location})
  list(APPEND _rename_in --rename-interface-variable in ${location} nivora_stage_${location})
endforeach()

foreach(stage vert frag)
  file(READ ${IN_DIR}/${NAME}.${stage}.sm50.hlsl text)
  string(REGEX REPLACE "\n([ ]+)([^\n]*: TEXCOORD([0-9]+);)" "\n\\1[[vk::location(\\3)]] \\2" text "${text}")
  set(located ${OUT_DIR}/${NAME}.${stage}.located.hlsl)
  file(WRITE ${located} "${text}")
  set(spv ${OUT_DIR}/${NAME}.${stage}.hlsl.spv)
  run_checked(${GLSLANG} -D -V -S ${stage} -e main -o ${spv} ${located})
  if(stage STREQUAL "vert")
    set(stage_options --flip-vert-y ${_rename_out})
  else()
    set(stage_options ${_rename_in})
  endif()
  run_checked(${SPIRV_CROSS} ${spv} --version 330 --no-es --no-420pack-extension ${stage_options}
              --output ${OUT_DIR}/${NAME}.${stage}.hlsl330.glsl)
endforeach()
