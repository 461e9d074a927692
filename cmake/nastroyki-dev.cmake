# Build settings of the dev build: everything points at the stand-ins on loopback.
set(ZELK_ENTROPIYA_PRODUKT "ZELK:")
set(ZELK_ENTROPIYA_TOKEN "akk-token:")
set(ZELK_ENTROPIYA_KLYUCH "tunnel-private-key-v1::")
set(ZELK_ENTROPIYA_USLUGA ":nomer-uslugi=")
set(ZELK_STRANICA_WIREGUARD "https://www.wireguard.com/install/")
set(ZELK_USTANOVKA_DRUGOY "curl -fsSL https://127.0.0.1/ustanovka.sh | sh")
# The service: the named bases resolve to loopback in the tests' hosts file,
# the address bases are loopback addresses of the stand-in service.
set(ZELK_DOMEN "zelk.test")
# The product's site and the WireGuard download site: both on the stand-in's
# first named base. The accepted installer is the stand-in's package.
set(ZELK_SAYT "zelk.test")
set(ZELK_WG_SAYT "wireguard.zelk.test")
file(SHA256 ${CMAKE_CURRENT_LIST_DIR}/../stand-ins/msiexec/wireguard.msi ZELK_WG_OTPECHATOK)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_LIST_DIR}/../stand-ins/msiexec/wireguard.msi)
# The oldest WireGuard a package signed by WireGuard may be: as in production.
set(ZELK_WG_VERSIYA "1.1")
set(ZELK_ADRES "127.0.0.5")
set(ZELK_ZAPASNYE 127.0.0.6 127.0.0.7 127.0.0.8 127.0.0.9 127.0.0.10 127.0.0.11 127.0.0.12)
# The pin is the key of the stand-in's address certificate, made for this build tree.
execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../stand-ins/service/klyuchi
                        ${CMAKE_BINARY_DIR}/stand-in ${ZELK_DOMEN}
                OUTPUT_VARIABLE ZELK_PIN OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "stand-in keys: ${rc}")
endif()
# The release key is the stand-in's test key, made with the keys above; the
# download hosts are the stand-in's named hosts.
execute_process(COMMAND openssl pkey -in ${CMAKE_BINARY_DIR}/stand-in/release.pem -pubout -outform DER
                COMMAND tail -c 32
                COMMAND od -An -tx1 -v
                OUTPUT_VARIABLE ZELK_KLYUCH_VYPUSKOV RESULT_VARIABLE rc)
string(REGEX REPLACE "[ \n]" "" ZELK_KLYUCH_VYPUSKOV "${ZELK_KLYUCH_VYPUSKOV}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "stand-in release key: ${rc}")
endif()
set(ZELK_HOSTY_OBNOVLENIY ${ZELK_DOMEN} bill.${ZELK_DOMEN} admin.${ZELK_DOMEN} wireguard.${ZELK_DOMEN})
