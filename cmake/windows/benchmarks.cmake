# Windows-side benchmarks (figures only; bench/run prints them).

# A minimal static program printing one line: the floor for the start-up benchmark.
add_executable(pol bench/pol.cpp)
target_link_options(pol PRIVATE ${ZELK_STATIC})

file(GLOB ZELK_BENCH_WIN CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/win/*.cpp)
foreach(src IN LISTS ZELK_BENCH_WIN)
  get_filename_component(name ${src} NAME_WE)
  add_executable(bench-${name} ${src})
  target_link_libraries(bench-${name} PRIVATE yadro)
endforeach()
