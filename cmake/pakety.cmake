# Small portable packages: one folder each under src/, no <windows.h>. Each is
# its own library whose include path holds only that package (a directory in
# the build tree with one link, "<name>" -> src/<name>), so "paket/paket.h"
# resolves only for the packages a target links: a package reaches another
# only through the dependencies listed below.

# The generated build settings (nastroyki.h).
add_library(nastroyki INTERFACE)
target_include_directories(nastroyki INTERFACE ${CMAKE_BINARY_DIR}/gen)

# What each package uses besides itself; a package not listed uses osnova.
# PUBLIC where the package's header includes the other one.
set(ZELK_PAKETY_SAMI chasy gonka osnova povtor raspisanie rubli srok vozrozhdenie) # these use nothing else
set(ZELK_PAKET_chistka PRIVATE osnova sodium)
set(ZELK_PAKET_doustanovka PRIVATE puti)
set(ZELK_PAKET_kanal PUBLIC osnova)
set(ZELK_PAKET_istochnik PUBLIC osnova PRIVATE nastroyki)
set(ZELK_PAKET_nomer PUBLIC osnova)
set(ZELK_PAKET_obnova PUBLIC osnova)
set(ZELK_PAKET_oshibki PRIVATE osnova nastroyki)
set(ZELK_PAKET_otchet PRIVATE osnova otvety)
set(ZELK_PAKET_otvety PUBLIC trafik PRIVATE osnova)
set(ZELK_PAKET_pary PRIVATE osnova sodium)
set(ZELK_PAKET_podpis PUBLIC osnova PRIVATE nastroyki sodium)
set(ZELK_PAKET_raskladka PUBLIC otvety trafik PRIVATE osnova dlitelnost)
set(ZELK_PAKET_soobshcheniya PRIVATE nastroyki)
set(ZELK_PAKET_ustanovshchik PRIVATE osnova obnova)
set(ZELK_PAKET_vid PUBLIC srok otvety PRIVATE osnova rubli trafik)

# The include root that shows one folder of src/ under its own name.
function(zelk_vklyuchenie target name)
  set(root ${CMAKE_BINARY_DIR}/vklyuchenie/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${name} ${root}/${name} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()

file(GLOB ZELK_PAKETY_DIRS LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*)
set(ZELK_PAKETY)
foreach(dir IN LISTS ZELK_PAKETY_DIRS)
  get_filename_component(name ${dir} NAME)
  if(NOT IS_DIRECTORY ${dir} OR name STREQUAL "win" OR name STREQUAL "res" OR name STREQUAL "com")
    continue()
  endif()
  file(GLOB src CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_library(${name} STATIC ${src})
  zelk_vklyuchenie(${name} ${name})
  if(DEFINED ZELK_PAKET_${name})
    target_link_libraries(${name} ${ZELK_PAKET_${name}})
  elseif(NOT name IN_LIST ZELK_PAKETY_SAMI)
    target_link_libraries(${name} PRIVATE osnova)
  endif()
  list(APPEND ZELK_PAKETY ${name})
endforeach()

# All packages at once: for the main module and the packages' tests.
add_library(pakety INTERFACE)
target_link_libraries(pakety INTERFACE ${ZELK_PAKETY})
