# Stand-ins for the outside programs Wine lacks (wireguard, msiexec,
# powershell, rundll32) and the older helper; installed into the test prefix.
file(GLOB ZELK_STANDINS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/stand-ins/*/main.cpp)
set(ZELK_STANDIN_TARGETS)
foreach(src IN LISTS ZELK_STANDINS)
  get_filename_component(dir ${src} DIRECTORY)
  get_filename_component(name ${dir} NAME)
  add_executable(standin-${name} ${src})
  set_target_properties(standin-${name} PROPERTIES OUTPUT_NAME ${name} RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/stand-ins)
  target_link_libraries(standin-${name} PRIVATE osnova win)
  target_link_options(standin-${name} PRIVATE ${ZELK_STATIC} -municode)
  list(APPEND ZELK_STANDIN_TARGETS standin-${name})
  # The tunnel service talks to the real tunnel's agent (scripts/real-tunnel).
  if(name STREQUAL "wireguard")
    target_link_libraries(standin-${name} PRIVATE ws2_32)
  endif()
endforeach()
add_custom_target(standins ALL DEPENDS ${ZELK_STANDIN_TARGETS})
