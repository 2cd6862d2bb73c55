# GoogleTest for both toolchains, Google Benchmark where Debian provides it.
include(CTest)

if(BUILD_TESTING)
  if(CMAKE_CROSSCOMPILING)
    # Debian ships GoogleTest as sources; build them with the cross compiler.
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
endif()

if(NOT CMAKE_CROSSCOMPILING)
  find_package(benchmark QUIET)
endif()

# nivora_test(name SOURCES ... LIBS ...): a GoogleTest executable registered with CTest.
# Tests are registered per executable (not discovered per case) so the Windows
# build does not need to run every .exe under wine at build time.
function(nivora_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  nivora_defaults(${name})
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  # Mesa's software rasteriser draws on one thread in the tests: its worker threads make
  # LeakSanitizer's stop-the-world fail now and then at exit, and compete with ctest -j.
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "LP_NUM_THREADS=0")
endfunction()

# nivora_benchmark(name SOURCES ... LIBS ...): built only where Google Benchmark exists.
function(nivora_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  nivora_defaults(${name})
endfunction()
