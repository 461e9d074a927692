# Build settings of the dev build: everything points at the stand-ins on loopback.
set(ZELK_ENTROPIYA_PRODUKT "ZELK:")
set(ZELK_ENTROPIYA_TOKEN "akk-token:")
set(ZELK_ENTROPIYA_KLYUCH "tunnel-private-key-v1::")
set(ZELK_ENTROPIYA_USLUGA ":nomer-uslugi=")
set(ZELK_STRANICA_WIREGUARD "https://www.wireguard.com/install/")
set(ZELK_USTANOVKA_DRUGOY "curl -fsSL https://127.0.0.1/ustanovka.sh | sh")
