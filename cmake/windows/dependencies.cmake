# The libraries the Windows build links: static libsodium and libcurl built by
# scripts/setup, GoogleTest built for mingw, nlohmann/json's headers.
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
