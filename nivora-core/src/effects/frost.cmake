# The frost effect: ice grid, snow caps, flakes, clumps, icicles, shards and the snowplow.
set(_frost_src ${CMAKE_CURRENT_LIST_DIR})
set(_frost_root ${PROJECT_SOURCE_DIR}/nivora-core)

target_sources(nivora-core PRIVATE
  ${_frost_src}/winter_state.cpp
  ${_frost_src}/ice_field.cpp
  ${_frost_src}/snow_caps.cpp
  ${_frost_src}/snow_flakes.cpp
  ${_frost_src}/snow_clumps.cpp
  ${_frost_src}/ice_shards.cpp
  ${_frost_src}/icicles.cpp
  ${_frost_src}/snowplow.cpp
  ${_frost_src}/frost_effect.cpp
)

if(BUILD_TESTING)
  nivora_test(nivora-frost-tests
    SOURCES
      ${_frost_root}/tests/frost_test_support.cpp
      ${_frost_root}/tests/frost_ice_test.cpp
      ${_frost_root}/tests/frost_snow_test.cpp
      ${_frost_root}/tests/frost_particles_test.cpp
      ${_frost_root}/tests/frost_effect_test.cpp
    LIBS nivora-core)
  target_include_directories(nivora-frost-tests PRIVATE ${_frost_root}/tests)
endif()
