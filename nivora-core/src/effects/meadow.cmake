# The dandelions effect: seeds on the wind, the meadow, the lamb and the butterfly.
set(_meadow_src ${CMAKE_CURRENT_LIST_DIR})
set(_meadow_root ${PROJECT_SOURCE_DIR}/nivora-core)

target_sources(nivora-core PRIVATE
  ${_meadow_src}/meadow_time.cpp
  ${_meadow_src}/meadow_seeds.cpp
  ${_meadow_src}/meadow_plants.cpp
  ${_meadow_src}/meadow_animals.cpp
  ${_meadow_src}/meadow_render.cpp
  ${_meadow_src}/dandelions_effect.cpp
)

if(BUILD_TESTING)
  file(GLOB _meadow_tests CONFIGURE_DEPENDS ${_meadow_root}/tests/meadow_*.cpp)
  nivora_test(nivora-meadow-tests
    SOURCES
      ${_meadow_tests}
      ${_meadow_root}/tests/frost_test_support.cpp
    LIBS nivora-core)
  target_include_directories(nivora-meadow-tests PRIVATE ${_meadow_root}/tests)
endif()
# GPU time of the meadow's particles on the headless OpenGL backend (Linux only).
# The renderer's targets are defined after this list; links resolve at generation.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  nivora_benchmark(nivora-meadow-gpu-bench SOURCES ${PROJECT_SOURCE_DIR}/nivora-render/bench/meadow_gpu_bench.cpp
                   LIBS nivora-render-gl)
endif()
