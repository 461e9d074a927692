# The stand-in service for the tests that talk to the service: started once
# before them and stopped after them (a ctest fixture).
set(ZELK_STAND_IN_ENV ZELK_BUILD=${CMAKE_BINARY_DIR})
add_test(NAME stand-in-start COMMAND ${CMAKE_SOURCE_DIR}/scripts/stand-in start)
add_test(NAME stand-in-stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/stand-in stop)
set_tests_properties(stand-in-start PROPERTIES FIXTURES_SETUP stand-in ENVIRONMENT "${ZELK_STAND_IN_ENV}")
set_tests_properties(stand-in-stop PROPERTIES FIXTURES_CLEANUP stand-in ENVIRONMENT "${ZELK_STAND_IN_ENV}")

# The build tree's namespace entered by many scripts at once (ctest's first
# tests do so): a test of its own on a fresh tree, so it needs no turn.
add_test(NAME netns-gonka COMMAND ${CMAKE_SOURCE_DIR}/tests/netns/gonka.sh)

# Tests reset the shared instance and switch its faults: one at a time. The
# stand-in's own test runs an instance of its own and needs no turn.
get_directory_property(ZELK_ALL_TESTS DIRECTORY ${CMAKE_SOURCE_DIR} TESTS)
foreach(t IN LISTS ZELK_ALL_TESTS)
  if(t STREQUAL "win" OR t MATCHES "^e2e-")
    set_property(TEST ${t} APPEND PROPERTY FIXTURES_REQUIRED stand-in)
    if(NOT t STREQUAL "e2e-test_sluzhba")
      set_property(TEST ${t} APPEND PROPERTY RESOURCE_LOCK stand-in)
    endif()
  endif()
endforeach()

# Every test has a time limit that fits it: a hung Wine process fails its test
# instead of stalling the suite.
foreach(t IN LISTS ZELK_ALL_TESTS)
  if(t MATCHES "^e2e-" OR t STREQUAL "win")
    set_tests_properties(${t} PROPERTIES TIMEOUT 900)
  elseif(t STREQUAL "den")
    set_tests_properties(${t} PROPERTIES TIMEOUT 1200) # a simulated day, a few minutes
  elseif(t STREQUAL "prefix" OR t STREQUAL "unit-wine")
    set_tests_properties(${t} PROPERTIES TIMEOUT 300)
  else()
    set_tests_properties(${t} PROPERTIES TIMEOUT 120)
  endif()
endforeach()
