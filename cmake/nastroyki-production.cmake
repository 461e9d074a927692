# Build settings of the release build. The operator supplies the values left
# empty here (-DZELK_...=... on the command line); the build refuses empty ones.
# The entropy pieces must never change for the life of an installation: every
# stored secret depends on them.
set(ZELK_ENTROPIYA_PRODUKT "ZELK:")
set(ZELK_ENTROPIYA_TOKEN "akk-token:")
set(ZELK_ENTROPIYA_KLYUCH "tunnel-private-key-v1::")
set(ZELK_ENTROPIYA_USLUGA ":nomer-uslugi=")
set(ZELK_STRANICA_WIREGUARD "https://www.wireguard.com/install/")
if(NOT DEFINED ZELK_USTANOVKA_DRUGOY)
  set(ZELK_USTANOVKA_DRUGOY "")
endif()
# WireGuard's own download site; the accepted installer's SHA-256 is the
# operator's (the release they checked).
if(NOT DEFINED ZELK_WG_SAYT)
  set(ZELK_WG_SAYT "download.wireguard.com")
endif()
# A package other than the pinned one is accepted by WireGuard's signature
# only when it is not older than this: the version of the pinned release (the
# one the WireGuard site's path names), raised with it.
if(NOT DEFINED ZELK_WG_VERSIYA)
  set(ZELK_WG_VERSIYA "1.1")
endif()
foreach(v ZELK_KLYUCH_VYPUSKOV ZELK_HOSTY_OBNOVLENIY ZELK_DOMEN ZELK_ADRES ZELK_ZAPASNYE ZELK_PIN ZELK_SAYT ZELK_WG_OTPECHATOK)
  if(NOT DEFINED ${v})
    set(${v} "")
  endif()
endforeach()
