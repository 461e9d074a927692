# The product: the Win32 wrappers, the main module and zelk.exe with its resources.

# Small RAII wrappers over Win32 (src/win), with their own include path.
file(GLOB ZELK_WIN_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/win/*.cpp)
add_library(win STATIC ${ZELK_WIN_SRC})
zelk_vklyuchenie(win win)
target_link_libraries(win PUBLIC osnova ws2_32 shell32 ole32 uuid PRIVATE ikonka user32 gdi32 comdlg32 oleacc iphlpapi)

# The main module without its entry point, so that the Windows-side tests link it.
file(GLOB ZELK_YADRO_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
list(FILTER ZELK_YADRO_SRC EXCLUDE REGEX "/src/main\\.cpp$")
# The tray's icon, drawn by the same script into the program's data.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/gen/znachok_lotka.cpp
  COMMAND ${ZELK_PYTHON} ${CMAKE_SOURCE_DIR}/src/res/znachok.py --lotok ${CMAKE_BINARY_DIR}/gen/znachok_lotka.cpp
  DEPENDS ${CMAKE_SOURCE_DIR}/src/res/znachok.py)
add_library(yadro STATIC ${ZELK_YADRO_SRC} ${CMAKE_BINARY_DIR}/gen/znachok_lotka.cpp)
target_include_directories(yadro PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(yadro PUBLIC pakety win nastroyki sodium curl advapi32 crypt32 user32 shell32
                      gdi32 ole32 iphlpapi)
# What the dev build alone has: the settings of test runs (a faster clock).
if(ZELK_NASTROYKI STREQUAL "dev")
  target_compile_definitions(yadro PUBLIC ZELK_RAZRABOTKA)
endif()
# Every C++ throw records its stack, so that a crash guard can journal where it came from.
# The wrapper is asked for up front: a program that uses little of the module
# would otherwise leave it unlinked until libstdc++, which comes later, needs it.
target_link_options(yadro INTERFACE -Wl,--wrap=__cxa_throw -Wl,--undefined=__wrap___cxa_throw
                    ${ZELK_STATIC})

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
# Sections aligned in the file as in memory: Wine then maps the image from the
# file (shared, paged in on use) instead of reading all of it into the
# process's private memory, as it must for the default 512-byte alignment.
target_link_options(zelk PRIVATE -municode -Wl,--file-alignment=4096)

# The system DLLs zelk.exe uses that are not KnownDLLs are delay-loaded: the
# loader would take them from the program's folder at start, before main can
# restrict the search to System32. A delay-import library of the same name
# found first (-L comes before the toolchain's folder) takes every -lNAME.
set(ZELK_ZADERZHKA_DIR ${CMAKE_BINARY_DIR}/zaderzhka)
set(ZELK_ZADERZHKA_LIBS)
foreach(dll bcrypt crypt32 iphlpapi)
  add_custom_command(OUTPUT ${ZELK_ZADERZHKA_DIR}/lib${dll}.a
    COMMAND ${ZELK_PYTHON} ${CMAKE_SOURCE_DIR}/cmake/windows/zaderzhka.py ${dll} ${ZELK_ZADERZHKA_DIR}
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/windows/zaderzhka.py)
  list(APPEND ZELK_ZADERZHKA_LIBS ${ZELK_ZADERZHKA_DIR}/lib${dll}.a)
endforeach()
add_custom_target(zaderzhka DEPENDS ${ZELK_ZADERZHKA_LIBS})
add_dependencies(zelk zaderzhka)
target_link_options(zelk PRIVATE -L${ZELK_ZADERZHKA_DIR})
set_property(TARGET zelk APPEND PROPERTY LINK_DEPENDS ${ZELK_ZADERZHKA_LIBS})

# zelk.com: the console front that a console finds before zelk.exe.
add_executable(zelk-com ${CMAKE_SOURCE_DIR}/src/com/zelk_com.cpp)
set_target_properties(zelk-com PROPERTIES OUTPUT_NAME zelk SUFFIX .com)
target_link_libraries(zelk-com PRIVATE komstroka win)
target_link_options(zelk-com PRIVATE ${ZELK_STATIC} -municode -mconsole)
