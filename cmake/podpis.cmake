# Authenticode signing of the release files (osslsigncode, SHA-256). The
# production build takes the certificate (PEM, the chain after it) and its key
# as settings and refuses empty ones; ZELK_PODPIS_TEST (the release-check
# preset) makes a test CA and a code-signing certificate issued by it here,
# once per build tree. A timestamp is added when a server is given.
# The publisher the helper's installer requires (ZELK_IZDATEL) is the
# certificate's common name.
option(ZELK_PODPIS_TEST "Sign the release files with a test CA made at configure time" OFF)
set(ZELK_PODPIS_SERTIFIKAT "" CACHE FILEPATH "The code-signing certificate (PEM, its chain after it)")
set(ZELK_PODPIS_KLYUCH "" CACHE FILEPATH "The certificate's private key (PEM, unencrypted)")
set(ZELK_PODPIS_VREMYA "" CACHE STRING "An RFC 3161 timestamp server for the signatures (optional)")
set(ZELK_PODPIS_CA "" CACHE FILEPATH "The root the release folder's test verifies the signatures against")

if(ZELK_PODPIS_TEST)
  set(dir ${CMAKE_BINARY_DIR}/podpis)
  set(ZELK_PODPIS_SERTIFIKAT ${dir}/zelk.pem)
  set(ZELK_PODPIS_KLYUCH ${dir}/zelk.key)
  set(ZELK_PODPIS_CA ${dir}/ca.pem)
  if(NOT EXISTS ${ZELK_PODPIS_SERTIFIKAT} OR NOT EXISTS ${ZELK_PODPIS_KLYUCH} OR NOT EXISTS ${ZELK_PODPIS_CA})
    file(MAKE_DIRECTORY ${dir})
    file(WRITE ${dir}/rasshireniya.cnf
         "[req]\ndistinguished_name=dn\n[dn]\n[ca]\nbasicConstraints=critical,CA:true\nkeyUsage=critical,keyCertSign,cRLSign\nsubjectKeyIdentifier=hash\n"
         "[kod]\nbasicConstraints=critical,CA:false\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n"
         "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n")
    foreach(step
        "req;-x509;-newkey;rsa:2048;-nodes;-keyout;ca.key;-out;ca.pem;-days;3650;-subj;/CN=ZELK Test CA;-config;rasshireniya.cnf;-extensions;ca"
        "req;-newkey;rsa:2048;-nodes;-keyout;zelk.key;-out;zelk.csr;-subj;/CN=ZELK Test/O=ZELK/C=RU;-config;rasshireniya.cnf"
        "x509;-req;-in;zelk.csr;-CA;ca.pem;-CAkey;ca.key;-CAcreateserial;-out;zelk.pem;-days;3650;-extfile;rasshireniya.cnf;-extensions;kod")
      execute_process(COMMAND openssl ${step} WORKING_DIRECTORY ${dir} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "test signing certificate: openssl ${step}: ${rc}")
      endif()
    endforeach()
  endif()
endif()

if(ZELK_NASTROYKI STREQUAL "production")
  foreach(v ZELK_PODPIS_SERTIFIKAT ZELK_PODPIS_KLYUCH)
    if("${${v}}" STREQUAL "")
      message(FATAL_ERROR "build setting ${v} is empty (settings: production): the release files are signed with it")
    endif()
    if(NOT EXISTS "${${v}}")
      message(FATAL_ERROR "build setting ${v}: no file ${${v}}")
    endif()
  endforeach()
  find_program(ZELK_OSSLSIGNCODE osslsigncode REQUIRED)
  # The certificate's one common name is the publisher.
  execute_process(COMMAND openssl x509 -in ${ZELK_PODPIS_SERTIFIKAT} -noout -subject -nameopt multiline,utf8,-esc_msb
                  OUTPUT_VARIABLE subject RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "build setting ZELK_PODPIS_SERTIFIKAT: not a PEM certificate")
  endif()
  string(REGEX MATCHALL "commonName *= [^\n]*" cns "${subject}")
  list(LENGTH cns n)
  if(NOT n EQUAL 1)
    message(FATAL_ERROR "build setting ZELK_PODPIS_SERTIFIKAT: the subject must hold one common name, holds ${n}")
  endif()
  string(REGEX REPLACE "^commonName *= " "" cn "${cns}")
  if(NOT "${ZELK_IZDATEL}" STREQUAL "" AND NOT "${ZELK_IZDATEL}" STREQUAL "${cn}")
    message(FATAL_ERROR "build setting ZELK_IZDATEL (\"${ZELK_IZDATEL}\") is not the signing certificate's common name (\"${cn}\")")
  endif()
  set(ZELK_IZDATEL "${cn}")
endif()
