# Build types, warnings and platform flags shared by every target.

# "Sanitize": the native test build, with AddressSanitizer and UBSan.
set(_nivora_san "-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined")
set(CMAKE_CXX_FLAGS_SANITIZE "-O1 -g ${_nivora_san}" CACHE STRING "" FORCE)
set(CMAKE_C_FLAGS_SANITIZE "-O1 -g ${_nivora_san}" CACHE STRING "" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_SANITIZE "${_nivora_san}" CACHE STRING "" FORCE)
set(CMAKE_SHARED_LINKER_FLAGS_SANITIZE "${_nivora_san}" CACHE STRING "" FORCE)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

set(NIVORA_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual)

# Applies the project's warnings and defaults to one of its own targets.
function(nivora_defaults target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${NIVORA_WARNINGS}>)
  if(NIVORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(WIN32)
    target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                               _WIN32_WINNT=0x0A00)
  endif()
endfunction()

option(NIVORA_WERROR "Treat warnings as errors" OFF)

if(WIN32)
  # One self-contained executable: no libstdc++/winpthread DLLs beside it.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

# Reuse compiled objects across build folders and checkouts when ccache is there.
find_program(NIVORA_CCACHE ccache)
if(NIVORA_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${NIVORA_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${NIVORA_CCACHE})
endif()
