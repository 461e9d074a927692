# Compiled objects kept between builds and clones (ccache), outside the clone
# like the dependencies: a fresh clone of an unchanged tree compiles nothing
# again. ZELK_KESH moves the cache; ZELK_KESH=off builds without it.
find_program(ZELK_CCACHE ccache)
if(DEFINED ENV{ZELK_KESH})
  set(ZELK_KESH_DIR $ENV{ZELK_KESH})
else()
  set(ZELK_KESH_DIR /var/cache/zelk-ccache)
endif()
if(ZELK_CCACHE AND NOT ZELK_KESH_DIR STREQUAL "off")
  # Paths under the clone are hashed relative to it and the working folder not
  # at all, so another clone's objects are found; the debug information then
  # names the folder of the clone that compiled them first.
  set(ZELK_KESH_ZAPUSK ${CMAKE_COMMAND} -E env CCACHE_DIR=${ZELK_KESH_DIR}
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=8G ${ZELK_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${ZELK_KESH_ZAPUSK})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ZELK_KESH_ZAPUSK})
endif()
