# nlohmann/json is header-only. The Windows cross build must not search the
# host's /usr/include (it would shadow the Windows C library headers), so a
# build-tree folder holding only a link to the library's headers is exposed.
find_path(NIVORA_NLOHMANN_JSON_ROOT nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(_nivora_json_include ${CMAKE_BINARY_DIR}/nlohmann-json-include)
if(NOT EXISTS ${_nivora_json_include}/nlohmann)
  file(MAKE_DIRECTORY ${_nivora_json_include})
  file(CREATE_LINK ${NIVORA_NLOHMANN_JSON_ROOT}/nlohmann ${_nivora_json_include}/nlohmann SYMBOLIC)
endif()
add_library(nivora-json INTERFACE)
target_include_directories(nivora-json SYSTEM INTERFACE ${_nivora_json_include})
