# The tide effect: sea, waves, foam and surge, and the beach life.
set(_tide_src ${CMAKE_CURRENT_LIST_DIR})
set(_tide_root ${PROJECT_SOURCE_DIR}/nivora-core)

target_sources(nivora-core PRIVATE
  ${_tide_src}/tide_state.cpp
  ${_tide_src}/tide_water.cpp
  ${_tide_src}/tide_beach.cpp
  ${_tide_src}/tide_effect.cpp
)

if(BUILD_TESTING)
  nivora_test(nivora-tide-tests
    SOURCES
      ${_tide_root}/tests/tide_test_support.cpp
      ${_tide_root}/tests/tide_water_test.cpp
      ${_tide_root}/tests/tide_beach_test.cpp
      ${_tide_root}/tests/tide_effect_test.cpp
      ${_tide_root}/tests/frost_test_support.cpp
    LIBS nivora-core)
  target_include_directories(nivora-tide-tests PRIVATE ${_tide_root}/tests)
endif()
