# Windows build: zelk.exe, its tests and the stand-in programs, run under Wine;
# with ZELK_VYPUSK, the release folder alone.
# One file per concern, in the order they build on each other.
option(ZELK_VYPUSK "Build the release folder only (no tests, stand-ins or benchmarks)" OFF)
include(${CMAKE_CURRENT_LIST_DIR}/windows/dependencies.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/windows/product.cmake)
if(ZELK_VYPUSK)
  include(${CMAKE_CURRENT_LIST_DIR}/windows/vypusk.cmake)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/windows/stand-ins.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/windows/tests.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/windows/benchmarks.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/stand-in.cmake OPTIONAL)
