# Tests under Wine. The prefix fixture makes the build tree's Wine prefix and
# installs the stand-ins.
set(ZELK_PREFIX ${CMAKE_BINARY_DIR}/prefix)
set(ZELK_TEST_ENV WINEPREFIX=${ZELK_PREFIX} WINEDEBUG=-all WINEARCH=win64
    "WINEDLLOVERRIDES=mscoree,mshtml=" LANG=C.UTF-8 ZELK_BUILD=${CMAKE_BINARY_DIR}
    ZELK_SOURCE=${CMAKE_SOURCE_DIR})
# Every test runs in the build tree's own network namespace (scripts/netns):
# the Windows programs through the emulator, the scenarios through this prefix.
set(ZELK_NETNS ${CMAKE_SOURCE_DIR}/scripts/netns exec ${CMAKE_BINARY_DIR} --)
add_test(NAME prefix COMMAND ${CMAKE_SOURCE_DIR}/scripts/prefix ${ZELK_PREFIX} ${CMAKE_BINARY_DIR}/stand-ins)
set_tests_properties(prefix PROPERTIES FIXTURES_SETUP prefix ENVIRONMENT "${ZELK_TEST_ENV}")

# The packages' tests, the same sources as natively.
file(GLOB ZELK_UNIT_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
add_executable(unit-tests ${ZELK_UNIT_SRC})
target_link_libraries(unit-tests PRIVATE pakety nastroyki gtest_main gmock)
target_link_options(unit-tests PRIVATE ${ZELK_STATIC})
add_test(NAME unit-wine COMMAND unit-tests)

# The Windows-side code of the main module.
file(GLOB ZELK_WIN_TEST_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/*.cpp)
add_executable(win-tests ${ZELK_WIN_TEST_SRC})
target_link_libraries(win-tests PRIVATE yadro gtest gmock)
# The display's tests run apart (below), in the display's prefix.
add_test(NAME win COMMAND win-tests --gtest_filter=-Lotok.*:LotokZnachok.*:Okno.*)

# Scenarios: zelk.exe under Wine against the stand-ins.
file(GLOB ZELK_E2E CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/test_*.py)
# The tray's scenarios run on the display (below).
list(FILTER ZELK_E2E EXCLUDE REGEX "/test_(znachok|okno|ustanovka|perehod)\\.py$")
set(ZELK_E2E_TESTS)
foreach(py IN LISTS ZELK_E2E)
  get_filename_component(name ${py} NAME_WE)
  add_test(NAME e2e-${name} COMMAND ${ZELK_NETNS} ${ZELK_PYTHON} -m unittest -v ${name}
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/e2e)
  list(APPEND ZELK_E2E_TESTS e2e-${name})
endforeach()

add_executable(zapusk tests/tools/zapusk.cpp)
target_link_options(zapusk PRIVATE ${ZELK_STATIC} -municode)
# What Windows reports of the tunnel's adapter (the real-tunnel scenarios).
add_executable(adapter tests/tools/adapter.cpp)
target_link_libraries(adapter PRIVATE iphlpapi ws2_32)
target_link_options(adapter PRIVATE ${ZELK_STATIC} -municode)

set_tests_properties(unit-wine win ${ZELK_E2E_TESTS} PROPERTIES FIXTURES_REQUIRED prefix
  ENVIRONMENT "${ZELK_TEST_ENV};ZELK_EXE=${CMAKE_BINARY_DIR}/zelk.exe;ZELK_ZAPUSK=${CMAKE_BINARY_DIR}/zapusk.exe;ZELK_ADAPTER=${CMAKE_BINARY_DIR}/adapter.exe")
# The real tunnel moves the service's first base beyond it for the whole build
# tree (its name and the stand-in's mode): no other test may run meanwhile.
set_tests_properties(e2e-test_tunnel_nayavu PROPERTIES RUN_SERIAL TRUE)
# An offered release is offered to every tray and window the build tree runs
# (the start-up pass would install it over the test program): none meanwhile.
set_tests_properties(e2e-test_obnovlenie PROPERTIES RUN_SERIAL TRUE)

# The tray and its menu on the build tree's virtual display (scripts/xvfb), in
# a prefix of their own: Wine's shell (the notification area) starts with the
# first program that needs it and takes that program's display, so no test
# without a display may start it there first.
set(ZELK_EKRAN ${CMAKE_SOURCE_DIR}/scripts/xvfb run ${CMAKE_BINARY_DIR} --)
set(ZELK_EKRAN_ENV ${ZELK_TEST_ENV} WINEPREFIX=${CMAKE_BINARY_DIR}/prefix-ekran
    ZELK_EXE=${CMAKE_BINARY_DIR}/zelk.exe ZELK_ZAPUSK=${CMAKE_BINARY_DIR}/zapusk.exe)
list(FILTER ZELK_EKRAN_ENV EXCLUDE REGEX "^WINEPREFIX=${CMAKE_BINARY_DIR}/prefix$")
add_test(NAME win-lotok COMMAND ${ZELK_EKRAN} ${CMAKE_SOURCE_DIR}/scripts/wine-run
         $<TARGET_FILE:win-tests> --gtest_filter=Lotok.*)
# A process runs one tray: each of these in a process of its own.
set(ZELK_ZNACHOK_TESTS win-lotok)
foreach(t BezVhoda Podklyuchenie VhodSletel)
  add_test(NAME win-znachok-${t} COMMAND ${ZELK_EKRAN} ${CMAKE_SOURCE_DIR}/scripts/wine-run
           $<TARGET_FILE:win-tests> --gtest_filter=LotokZnachok.${t})
  list(APPEND ZELK_ZNACHOK_TESTS win-znachok-${t})
endforeach()
# A process builds one window: each of these in a process of its own.
foreach(t VhodIUslugi Svyaz Obnovlenie Otchet Svernuto Vvod)
  add_test(NAME win-okno-${t} COMMAND ${ZELK_EKRAN} ${CMAKE_SOURCE_DIR}/scripts/wine-run
           $<TARGET_FILE:win-tests> --gtest_filter=Okno.${t})
  list(APPEND ZELK_ZNACHOK_TESTS win-okno-${t})
endforeach()
foreach(py test_znachok test_okno test_ustanovka test_perehod)
  add_test(NAME e2e-${py} COMMAND ${ZELK_EKRAN} ${ZELK_NETNS} ${ZELK_PYTHON} -m unittest -v ${py}
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/e2e)
endforeach()
# Both hold the session's tray lock in turn, and talk to the stand-in service.
set_tests_properties(${ZELK_ZNACHOK_TESTS} e2e-test_znachok e2e-test_okno e2e-test_ustanovka e2e-test_perehod
                     PROPERTIES FIXTURES_REQUIRED "prefix;xvfb;stand-in"
                     RESOURCE_LOCK stand-in ENVIRONMENT "${ZELK_EKRAN_ENV}")
# Releases are offered to every tray of the build tree, and it sets every base's fault.
set_tests_properties(e2e-test_perehod PROPERTIES RUN_SERIAL TRUE)
# A simulated day of the installed program (two hours of its time in a few
# minutes): faults, releases and a revocation, with its invariants.
add_test(NAME den COMMAND ${CMAKE_SOURCE_DIR}/scripts/den)
set_tests_properties(den PROPERTIES FIXTURES_REQUIRED "prefix;xvfb;stand-in" RUN_SERIAL TRUE
                     ENVIRONMENT "${ZELK_EKRAN_ENV}")
add_test(NAME xvfb-stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/xvfb stop ${CMAKE_BINARY_DIR})
set_tests_properties(xvfb-stop PROPERTIES FIXTURES_CLEANUP xvfb)

# The Wine sessions end with the suite: nothing of it outlives the run.
add_test(NAME wine-stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/netns stop ${CMAKE_BINARY_DIR})
set_tests_properties(wine-stop PROPERTIES FIXTURES_CLEANUP prefix)

# Every configuration the program handed to WireGuard in the run above is one
# WireGuard takes (tests/netns/wg-konfigi.sh); after the tests that connect.
add_test(NAME wg-konfigi COMMAND ${ZELK_NETNS} ${CMAKE_SOURCE_DIR}/tests/netns/wg-konfigi.sh ${ZELK_PREFIX}
                                 ${CMAKE_BINARY_DIR}/prefix-ekran)
set_tests_properties(wg-konfigi PROPERTIES DEPENDS "${ZELK_E2E_TESTS};e2e-test_znachok;win;win-lotok"
                     SKIP_RETURN_CODE 77 TIMEOUT 120)
# Silent bases and stalls are switched for the whole build tree's stand-in.
set_tests_properties(e2e-test_blokirovka PROPERTIES RUN_SERIAL TRUE)
