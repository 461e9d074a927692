# Windows build: zelk.exe, its tests and the stand-in programs, run under Wine.
if(DEFINED ENV{ZELK_DEPS})
  set(ZELK_DEPS_DIR $ENV{ZELK_DEPS})
else()
  set(ZELK_DEPS_DIR /var/cache/zelk-deps)
endif()
if(NOT EXISTS ${ZELK_DEPS_DIR}/deps.cmake)
  message(FATAL_ERROR "dependencies not built: run scripts/setup")
endif()
include(${ZELK_DEPS_DIR}/deps.cmake)

add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00
                        CURL_STATICLIB SODIUM_STATIC)
include_directories(SYSTEM ${ZELK_EXTRA_INCLUDE} ${ZELK_SODIUM}/include ${ZELK_CURL}/include)
set(ZELK_STATIC -static -static-libgcc -static-libstdc++)

add_library(sodium STATIC IMPORTED)
set_target_properties(sodium PROPERTIES IMPORTED_LOCATION ${ZELK_SODIUM}/lib/libsodium.a)
add_library(curl STATIC IMPORTED)
set_target_properties(curl PROPERTIES IMPORTED_LOCATION ${ZELK_CURL}/lib/libcurl.a
  INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;bcrypt;advapi32")
add_library(gtest STATIC IMPORTED)
set_target_properties(gtest PROPERTIES IMPORTED_LOCATION ${ZELK_GTEST}/lib/libgtest.a
  INTERFACE_INCLUDE_DIRECTORIES /usr/src/googletest/googletest/include)
add_library(gtest_main STATIC IMPORTED)
set_target_properties(gtest_main PROPERTIES IMPORTED_LOCATION ${ZELK_GTEST}/lib/libgtest_main.a
  INTERFACE_LINK_LIBRARIES gtest)
add_library(gmock STATIC IMPORTED)
set_target_properties(gmock PROPERTIES IMPORTED_LOCATION ${ZELK_GTEST}/lib/libgmock.a
  INTERFACE_INCLUDE_DIRECTORIES /usr/src/googletest/googlemock/include)
target_link_libraries(pakety PUBLIC sodium)

# The main module without its entry point, so that the Windows-side tests link it.
file(GLOB ZELK_YADRO_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/win/*.cpp)
list(FILTER ZELK_YADRO_SRC EXCLUDE REGEX "/src/main\\.cpp$")
add_library(yadro STATIC ${ZELK_YADRO_SRC})
target_link_libraries(yadro PUBLIC pakety curl advapi32 crypt32 user32 shell32 ole32 iphlpapi)
# Every C++ throw records its stack, so that a crash guard can journal where it came from.
target_link_options(yadro INTERFACE -Wl,--wrap=__cxa_throw ${ZELK_STATIC})

# The icon in eight sizes, drawn by our own script.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/gen/zelk.ico
  COMMAND ${ZELK_PYTHON} ${CMAKE_SOURCE_DIR}/src/res/znachok.py ${CMAKE_BINARY_DIR}/gen/zelk.ico
  DEPENDS ${CMAKE_SOURCE_DIR}/src/res/znachok.py)
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/res/zelk.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_BINARY_DIR}/gen/zelk.ico;${CMAKE_SOURCE_DIR}/src/res/zelk.manifest")
enable_language(RC)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${CMAKE_BINARY_DIR}/gen -I${CMAKE_SOURCE_DIR}/src/res -c 65001")

add_executable(zelk WIN32 ${CMAKE_SOURCE_DIR}/src/main.cpp ${CMAKE_SOURCE_DIR}/src/res/zelk.rc)
target_link_libraries(zelk PRIVATE yadro)
target_link_options(zelk PRIVATE -municode)

# A minimal static program printing one line: the floor for the start-up benchmark.
add_executable(pol bench/pol.cpp)
target_link_options(pol PRIVATE ${ZELK_STATIC})

# Stand-ins for the outside programs Wine lacks.
file(GLOB ZELK_STANDINS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/stand-ins/*/main.cpp)
set(ZELK_STANDIN_TARGETS)
foreach(src IN LISTS ZELK_STANDINS)
  get_filename_component(dir ${src} DIRECTORY)
  get_filename_component(name ${dir} NAME)
  add_executable(standin-${name} ${src})
  set_target_properties(standin-${name} PROPERTIES OUTPUT_NAME ${name} RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/stand-ins)
  target_link_libraries(standin-${name} PRIVATE pakety)
  target_link_options(standin-${name} PRIVATE ${ZELK_STATIC} -municode)
  list(APPEND ZELK_STANDIN_TARGETS standin-${name})
endforeach()

# Tests. The prefix fixture makes the build tree's Wine prefix and installs the stand-ins.
set(ZELK_PREFIX ${CMAKE_BINARY_DIR}/prefix)
set(ZELK_TEST_ENV WINEPREFIX=${ZELK_PREFIX} WINEDEBUG=-all WINEARCH=win64
    "WINEDLLOVERRIDES=mscoree,mshtml=" LANG=C.UTF-8 ZELK_BUILD=${CMAKE_BINARY_DIR}
    ZELK_SOURCE=${CMAKE_SOURCE_DIR})
# Every test runs in the build tree's own network namespace (scripts/netns):
# the Windows programs through the emulator, the scenarios through this prefix.
set(ZELK_NETNS ${CMAKE_SOURCE_DIR}/scripts/netns exec ${CMAKE_BINARY_DIR} --)
add_test(NAME prefix COMMAND ${CMAKE_SOURCE_DIR}/scripts/prefix ${ZELK_PREFIX} ${CMAKE_BINARY_DIR}/stand-ins)
set_tests_properties(prefix PROPERTIES FIXTURES_SETUP prefix ENVIRONMENT "${ZELK_TEST_ENV}")

file(GLOB ZELK_UNIT_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
add_executable(unit-tests ${ZELK_UNIT_SRC})
target_link_libraries(unit-tests PRIVATE pakety gtest_main gmock)
target_link_options(unit-tests PRIVATE ${ZELK_STATIC})
add_test(NAME unit-wine COMMAND unit-tests)

file(GLOB ZELK_WIN_TEST_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/*.cpp)
add_executable(win-tests ${ZELK_WIN_TEST_SRC})
target_link_libraries(win-tests PRIVATE yadro gtest_main gmock)
add_test(NAME win COMMAND win-tests)

file(GLOB ZELK_E2E CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/test_*.py)
set(ZELK_E2E_TESTS)
foreach(py IN LISTS ZELK_E2E)
  get_filename_component(name ${py} NAME_WE)
  add_test(NAME e2e-${name} COMMAND ${ZELK_NETNS} ${ZELK_PYTHON} -m unittest -v ${name}
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/e2e)
  list(APPEND ZELK_E2E_TESTS e2e-${name})
endforeach()

add_executable(zapusk tests/tools/zapusk.cpp)
target_link_options(zapusk PRIVATE ${ZELK_STATIC} -municode)

set_tests_properties(unit-wine win ${ZELK_E2E_TESTS} PROPERTIES FIXTURES_REQUIRED prefix
  ENVIRONMENT "${ZELK_TEST_ENV};ZELK_EXE=${CMAKE_BINARY_DIR}/zelk.exe;ZELK_ZAPUSK=${CMAKE_BINARY_DIR}/zapusk.exe")
add_custom_target(standins ALL DEPENDS ${ZELK_STANDIN_TARGETS})

# The Wine sessions end with the suite: nothing of it outlives the run.
add_test(NAME wine-stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/netns stop ${CMAKE_BINARY_DIR})
set_tests_properties(wine-stop PROPERTIES FIXTURES_CLEANUP prefix)

# Windows-side benchmarks (figures only; bench/run prints them).
file(GLOB ZELK_BENCH_WIN CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/win/*.cpp)
foreach(src IN LISTS ZELK_BENCH_WIN)
  get_filename_component(name ${src} NAME_WE)
  add_executable(bench-${name} ${src})
  target_link_libraries(bench-${name} PRIVATE yadro)
endforeach()
include(${CMAKE_SOURCE_DIR}/cmake/stand-in.cmake OPTIONAL)
