# Windows-side benchmarks (figures only; bench/run prints them).

# Minimal static programs printing one line: the floors of the start-up
# benchmark, bare and importing the same system DLLs as zelk.exe.
add_executable(pol bench/pol.cpp)
target_link_options(pol PRIVATE ${ZELK_STATIC})
# Made from zelk.exe's own import table, so that the two lists cannot part.
set(ZELK_POL_IMPORTY ${CMAKE_BINARY_DIR}/gen/pol-importy)
add_custom_command(OUTPUT ${ZELK_POL_IMPORTY}.cpp ${ZELK_POL_IMPORTY}.rsp
  COMMAND ${ZELK_PYTHON} ${CMAKE_SOURCE_DIR}/bench/pol-importy.py ${CMAKE_OBJDUMP} $<TARGET_FILE:zelk>
          ${ZELK_POL_IMPORTY}.cpp ${ZELK_POL_IMPORTY}.rsp
  DEPENDS zelk ${CMAKE_SOURCE_DIR}/bench/pol-importy.py)
add_executable(pol-importy ${ZELK_POL_IMPORTY}.cpp)
target_link_options(pol-importy PRIVATE ${ZELK_STATIC})
# In the libraries' place, after the object: the linker reads the list itself.
target_link_libraries(pol-importy PRIVATE -Wl,@${ZELK_POL_IMPORTY}.rsp)
set_property(TARGET pol-importy APPEND PROPERTY LINK_DEPENDS ${ZELK_POL_IMPORTY}.rsp)

file(GLOB ZELK_BENCH_WIN CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/win/*.cpp)
foreach(src IN LISTS ZELK_BENCH_WIN)
  get_filename_component(name ${src} NAME_WE)
  add_executable(bench-${name} ${src})
  target_link_libraries(bench-${name} PRIVATE yadro)
endforeach()
