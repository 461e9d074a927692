# The release folder: zelk.exe and zelk-tray.exe, stripped, each with its debug
# information in a file beside it that a debug link names (so that a stack from
# a user's journal can be symbolised later). The two are the same program;
# only their debug links differ, each naming its own debug file.
set(ZELK_VYPUSK_DIR ${CMAKE_BINARY_DIR}/vypusk)
# Made here and signed into the release folder (cmake/podpis.cmake).
set(ZELK_NEPODPISANNYE ${CMAKE_BINARY_DIR}/nepodpisannye)
set(ZELK_OBJCOPY x86_64-w64-mingw32-objcopy)
# Authenticode, SHA-256, with the product's name and site; a timestamp when a
# server is given.
set(ZELK_PODPISAT ${ZELK_OSSLSIGNCODE} sign -certs ${ZELK_PODPIS_SERTIFIKAT} -key ${ZELK_PODPIS_KLYUCH}
    -h sha256 -n ZELK -i https://${ZELK_SAYT}/)
if(NOT "${ZELK_PODPIS_VREMYA}" STREQUAL "")
  list(APPEND ZELK_PODPISAT -ts ${ZELK_PODPIS_VREMYA})
endif()
set(ZELK_VYPUSK_FILES)
foreach(name zelk zelk-tray)
  list(APPEND ZELK_VYPUSK_FILES ${ZELK_VYPUSK_DIR}/${name}.exe ${ZELK_VYPUSK_DIR}/${name}.exe.debug)
endforeach()
# The debug link goes in before the signature, which covers it.
add_custom_command(OUTPUT ${ZELK_VYPUSK_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZELK_VYPUSK_DIR} ${ZELK_NEPODPISANNYE}
  COMMAND ${ZELK_OBJCOPY} --only-keep-debug $<TARGET_FILE:zelk> zelk.exe.debug
  COMMAND ${CMAKE_COMMAND} -E copy zelk.exe.debug zelk-tray.exe.debug
  COMMAND ${ZELK_OBJCOPY} --strip-all --add-gnu-debuglink=zelk.exe.debug $<TARGET_FILE:zelk>
          ${ZELK_NEPODPISANNYE}/zelk.exe
  COMMAND ${ZELK_OBJCOPY} --strip-all --add-gnu-debuglink=zelk-tray.exe.debug $<TARGET_FILE:zelk>
          ${ZELK_NEPODPISANNYE}/zelk-tray.exe
  COMMAND ${CMAKE_COMMAND} -E rm -f zelk.exe zelk-tray.exe
  COMMAND ${ZELK_PODPISAT} -in ${ZELK_NEPODPISANNYE}/zelk.exe -out zelk.exe
  COMMAND ${ZELK_PODPISAT} -in ${ZELK_NEPODPISANNYE}/zelk-tray.exe -out zelk-tray.exe
  DEPENDS zelk ${ZELK_PODPIS_SERTIFIKAT} ${ZELK_PODPIS_KLYUCH}
  WORKING_DIRECTORY ${ZELK_VYPUSK_DIR}
  COMMENT "release folder")
# Beside them: the console front and the installation script.
add_custom_command(OUTPUT ${ZELK_VYPUSK_DIR}/zelk.com ${ZELK_VYPUSK_DIR}/ustanovka.bat
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZELK_VYPUSK_DIR} ${ZELK_NEPODPISANNYE}
  COMMAND ${ZELK_OBJCOPY} --strip-all $<TARGET_FILE:zelk-com> ${ZELK_NEPODPISANNYE}/zelk.com
  COMMAND ${CMAKE_COMMAND} -E rm -f zelk.com
  COMMAND ${ZELK_PODPISAT} -in ${ZELK_NEPODPISANNYE}/zelk.com -out zelk.com
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/src/res/ustanovka.bat ustanovka.bat
  DEPENDS zelk-com ${CMAKE_SOURCE_DIR}/src/res/ustanovka.bat ${ZELK_PODPIS_SERTIFIKAT} ${ZELK_PODPIS_KLYUCH}
  WORKING_DIRECTORY ${ZELK_VYPUSK_DIR}
  COMMENT "release folder: zelk.com, ustanovka.bat")
add_custom_target(vypusk ALL DEPENDS ${ZELK_VYPUSK_FILES} ${ZELK_VYPUSK_DIR}/zelk.com
                  ${ZELK_VYPUSK_DIR}/ustanovka.bat)

add_test(NAME vypusk COMMAND ${ZELK_PYTHON} -m unittest -v test_vypusk
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/vypusk)
set_tests_properties(vypusk PROPERTIES ENVIRONMENT
  "ZELK_VYPUSK_DIR=${ZELK_VYPUSK_DIR};ZELK_NEPODPISANNYE=${ZELK_NEPODPISANNYE};ZELK_PODPIS_CA=${ZELK_PODPIS_CA};ZELK_IZDATEL=${ZELK_IZDATEL}"
  TIMEOUT 120)
