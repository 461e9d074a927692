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
set_tests_properties(unit PROPERTIES TIMEOUT 300)

file(GLOB ZELK_BENCH_NATIVE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/native/*.cpp)
foreach(src IN LISTS ZELK_BENCH_NATIVE)
  get_filename_component(name ${src} NAME_WE)
  add_executable(bench-${name} ${src})
  target_link_libraries(bench-${name} PRIVATE pakety)
endforeach()

# The fuzz targets (clang's libFuzzer), for a bounded time, in the plain native tree.
# clang 19: clang 14 cannot use libstdc++ 12's std::expected. A variable of its own,
# so that a tree configured before does not keep the clang++ it cached then.
find_program(ZELK_FUZZ_CLANGXX NAMES clang++-19)
if(NOT ZELK_FUZZ_CLANGXX)
  message(WARNING "clang++-19 not found: no fuzz test (bash scripts/setup installs clang-19)")
elseif(NOT ZELK_SANITIZE)
  add_test(NAME fuzz COMMAND ${CMAKE_COMMAND} -E env ZELK_CLANGXX=${ZELK_FUZZ_CLANGXX}
                             ${CMAKE_SOURCE_DIR}/scripts/fuzz ${CMAKE_BINARY_DIR}/fuzz 30)
  set_tests_properties(fuzz PROPERTIES TIMEOUT 900)
endif()

# The simulated day's invariant checks, on made-up days (no Wine needed).
if(NOT ZELK_SANITIZE)
  add_test(NAME den-proverki COMMAND ${ZELK_PYTHON} ${CMAKE_SOURCE_DIR}/tests/den/test_den.py)
endif()
