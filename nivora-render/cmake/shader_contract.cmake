# Generates the shader contract at configure time: the C++ header
# nivora/core/shader_contract.h and the GLSL include shader_contract.glsl, both
# from shader_contract_table.py. Editing the table or the generator reruns this.
#
# Sets NIVORA_SHADER_CONTRACT_INCLUDE_DIR (add to a target's include path),
# NIVORA_SHADER_CONTRACT_GLSL_DIR (the shaders' include folder) and NIVORA_SHAPE_NAMES
# (the shape names, lower case, in id order).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_contract_tools ${CMAKE_CURRENT_LIST_DIR})
# Cached so that every directory of the build sees them.
set(NIVORA_SHADER_CONTRACT_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated/include CACHE INTERNAL "")
set(NIVORA_SHADER_CONTRACT_GLSL_DIR ${CMAKE_BINARY_DIR}/generated/shaders CACHE INTERNAL "")
execute_process(
  COMMAND ${Python3_EXECUTABLE} ${_contract_tools}/generate_shader_contract.py ${_contract_tools}
          ${NIVORA_SHADER_CONTRACT_INCLUDE_DIR}/nivora/core/shader_contract.h
          ${NIVORA_SHADER_CONTRACT_GLSL_DIR}/shader_contract.glsl
          ${CMAKE_BINARY_DIR}/generated/shape_names.cmake
  RESULT_VARIABLE _contract_status
  ERROR_VARIABLE _contract_error)
if(NOT _contract_status EQUAL 0)
  message(FATAL_ERROR "generating the shader contract failed: ${_contract_error}")
endif()
include(${CMAKE_BINARY_DIR}/generated/shape_names.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${_contract_tools}/shader_contract_table.py ${_contract_tools}/generate_shader_contract.py)
