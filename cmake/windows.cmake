# Windows build: zelk.exe, its tests and the stand-in programs, run under Wine.
# One file per concern, in the order they build on each other.
include(${CMAKE_CURRENT_LIST_DIR}/windows/dependencies.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/windows/product.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/windows/stand-ins.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/windows/tests.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/windows/benchmarks.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/stand-in.cmake OPTIONAL)
