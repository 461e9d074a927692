# Native build: the portable packages and their tests (optionally with sanitizers).
option(ZELK_SANITIZE "Build with ASan and UBSan" OFF)
if(ZELK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
add_library(sodium INTERFACE)
target_link_libraries(sodium INTERFACE PkgConfig::SODIUM)

file(GLOB ZELK_UNIT_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
add_executable(unit-tests ${ZELK_UNIT_SRC})
target_link_libraries(unit-tests PRIVATE pakety nastroyki GTest::gtest_main GTest::gmock)
add_test(NAME unit COMMAND unit-tests)

file(GLOB ZELK_BENCH_NATIVE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/native/*.cpp)
foreach(src IN LISTS ZELK_BENCH_NATIVE)
  get_filename_component(name ${src} NAME_WE)
  add_executable(bench-${name} ${src})
  target_link_libraries(bench-${name} PRIVATE pakety)
endforeach()

# The fuzz targets (clang's libFuzzer), for a bounded time, in the plain native tree.
find_program(ZELK_CLANGXX clang++)
if(ZELK_CLANGXX AND NOT ZELK_SANITIZE)
  add_test(NAME fuzz COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz ${CMAKE_BINARY_DIR}/fuzz 30)
endif()
