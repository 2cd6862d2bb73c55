# The mist effect: the fog grid and the woodland (webs, mushrooms, spiders, hedgehog, motes).
set(_mist_src ${CMAKE_CURRENT_LIST_DIR})
set(_mist_root ${PROJECT_SOURCE_DIR}/nivora-core)

target_sources(nivora-core PRIVATE
  ${_mist_src}/mist_fog.cpp
  ${_mist_src}/mist_motes.cpp
  ${_mist_src}/mist_webs.cpp
  ${_mist_src}/mist_mushrooms.cpp
  ${_mist_src}/mist_critters.cpp
  ${_mist_src}/mist_effect.cpp
)

if(BUILD_TESTING)
  nivora_test(nivora-mist-tests
    SOURCES
      ${_mist_root}/tests/mist_test_support.cpp
      ${_mist_root}/tests/mist_fog_test.cpp
      ${_mist_root}/tests/mist_woodland_test.cpp
      ${_mist_root}/tests/mist_effect_test.cpp
      ${_mist_root}/tests/frost_test_support.cpp
    LIBS nivora-core)
  target_include_directories(nivora-mist-tests PRIVATE ${_mist_root}/tests)
endif()
