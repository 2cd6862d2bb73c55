# The aurora effect: an embedded frost world without ice, the glow windows and the penguin.
set(_aurora_root ${PROJECT_SOURCE_DIR}/nivora-core)

target_sources(nivora-core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/aurora_effect.cpp)

if(BUILD_TESTING)
  nivora_test(nivora-aurora-tests
    SOURCES
      ${_aurora_root}/tests/aurora_test.cpp
      ${_aurora_root}/tests/long_run_test.cpp
      ${_aurora_root}/tests/frost_test_support.cpp
    LIBS nivora-core)
  target_include_directories(nivora-aurora-tests PRIVATE ${_aurora_root}/tests)
endif()
