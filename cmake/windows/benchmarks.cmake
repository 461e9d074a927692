# Windows-side benchmarks (figures only; bench/run prints them).

# Minimal static programs printing one line: the floors of the start-up
# benchmark, bare and importing the same system DLLs as zelk.exe.
add_executable(pol bench/pol.cpp)
target_link_options(pol PRIVATE ${ZELK_STATIC})
add_executable(pol-importy bench/pol-importy.cpp)
target_link_libraries(pol-importy PRIVATE advapi32 shell32 user32 ws2_32)
target_link_options(pol-importy PRIVATE ${ZELK_STATIC})

file(GLOB ZELK_BENCH_WIN CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/win/*.cpp)
foreach(src IN LISTS ZELK_BENCH_WIN)
  get_filename_component(name ${src} NAME_WE)
  add_executable(bench-${name} ${src})
  target_link_libraries(bench-${name} PRIVATE yadro)
endforeach()
