# nivora_shader_programs: translates a list of shader programs with a script run
# once per program at build time, then embeds the texts it writes in one C++ source.
#
#   nivora_shader_programs(
#     NAMES <program>...         in the order of the index type the source is read by
#     OUT_DIR <folder>           where the per-program texts go
#     SCRIPT <file>              run with -DNAME=<program> -DOUT_DIR=<folder> and ARGS
#     ARGS <-Dvar=value>...      the script's other inputs
#     OUTPUTS <suffix>...        what the script writes: <folder>/<program>.<suffix>
#     DEPENDS <file>...          what each program is made from
#     EMBEDDED <file>            the C++ source to write
#     EMBED_ARGS <-Dvar=value>.. the embedding's HEADER, FUNCTION, INDEX_TYPE, LANGUAGES
#     COMPILE_COMMENT <text>     said before each program's name
#     EMBED_COMMENT <text>)
#
# In ARGS and DEPENDS, "<name>" stands for the program's name and "<NAME>" for it
# in upper case.
set(_nivora_embed_script ${CMAKE_CURRENT_LIST_DIR}/embed_shaders.cmake)

function(nivora_shader_programs)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUT_DIR;SCRIPT;EMBEDDED;COMPILE_COMMENT;EMBED_COMMENT"
                        "NAMES;ARGS;OUTPUTS;DEPENDS;EMBED_ARGS")
  file(MAKE_DIRECTORY ${arg_OUT_DIR})
  set(all_outputs)
  foreach(name ${arg_NAMES})
    set(outputs)
    foreach(suffix ${arg_OUTPUTS})
      list(APPEND outputs ${arg_OUT_DIR}/${name}.${suffix})
    endforeach()
    string(TOUPPER "${name}" upper_name)
    string(REPLACE "<name>" "${name}" args "${arg_ARGS}")
    string(REPLACE "<NAME>" "${upper_name}" args "${args}")
    string(REPLACE "<name>" "${name}" depends "${arg_DEPENDS}")
    add_custom_command(
      OUTPUT ${outputs}
      COMMAND ${CMAKE_COMMAND} ${args} -DNAME=${name} -DOUT_DIR=${arg_OUT_DIR} -P ${arg_SCRIPT}
      DEPENDS ${depends} ${arg_SCRIPT}
      COMMENT "${arg_COMPILE_COMMENT} ${name}"
      VERBATIM)
    list(APPEND all_outputs ${outputs})
  endforeach()

  add_custom_command(
    OUTPUT ${arg_EMBEDDED}
    COMMAND ${CMAKE_COMMAND} "-DNAMES=${arg_NAMES}" -DIN_DIR=${arg_OUT_DIR} -DOUTPUT=${arg_EMBEDDED}
            ${arg_EMBED_ARGS} -P ${_nivora_embed_script}
    DEPENDS ${all_outputs} ${_nivora_embed_script}
    COMMENT "${arg_EMBED_COMMENT}"
    VERBATIM)
endfunction()
