/*
 * Makes X25519 key pairs with libsodium and compares an issued binding with the pair held here.
 * ПараИз clamps the random bytes, derives the public key and encodes both as text; Сверить works
 * on plain values and returns the first mismatch it meets.
 */
#include "pary/pary.h"

#include <sodium.h>

#include "osnova/format.h"

namespace pary {

namespace {

std::string вBase64(const std::uint8_t *байты, size_t n) {
  // The length macro counts the terminating zero: 32 bytes give 45, cut to 44 below.
  std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), байты, n, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1); // the terminating zero
  return out;
}

} // namespace

std::array<std::uint8_t, 32> Зажать(std::array<std::uint8_t, 32> байты) {
  // A first byte of 0xFF becomes 0xF8; a last byte of 0x00 becomes 0x40 and 0xFF becomes 0x7F.
  байты[0] &= 0xF8;
  байты[31] &= 0x7F;
  байты[31] |= 0x40;
  return байты;
}

std::optional<Пара> ПараИз(const std::array<std::uint8_t, 32> &случайные) {
  // A repeated call returns 1, so only a negative result is a failure.
  if (sodium_init() < 0) return std::nullopt;
  auto закрытый = Зажать(случайные);
  std::array<std::uint8_t, crypto_scalarmult_BYTES> открытый{};
  const bool вышло = crypto_scalarmult_base(открытый.data(), закрытый.data()) == 0;
  Пара п;
  if (вышло)
    п = {вBase64(закрытый.data(), закрытый.size()), вBase64(открытый.data(), открытый.size())};
  // Wiped before the result is judged, so both outcomes clear the local scalar.
  sodium_memzero(закрытый.data(), закрытый.size());
  if (!вышло) return std::nullopt;
  return п;
}

std::optional<std::string> Сверить(std::int64_t услугаПривязки, std::string_view устройствоПривязки,
                                   std::int64_t поколениеПривязки, std::string_view ключПривязки,
                                   std::int64_t услуга, std::string_view устройство,
                                   std::string_view ключПары, std::int64_t поколениеПары,
                                   bool параЕсть) {
  if (!параЕсть) return "для этой услуги ещё нет своего ключа";
  if (услугаПривязки != услуга)
    return osnova::Ф("конфигурация от другой услуги (№%d)", услугаПривязки);
  // An empty tag on either side means it is unknown there, not that it differs.
  if (!устройствоПривязки.empty() && !устройство.empty() && устройствоПривязки != устройство)
    return "конфигурация выдана другому устройству";
  if (поколениеПривязки != поколениеПары)
    return osnova::Ф("конфигурация прежнего поколения (%d, у нас %d)", поколениеПривязки,
                     поколениеПары);
  if (ключПривязки != ключПары) return "конфигурация выдана под другой ключ";
  return std::nullopt;
}

} // namespace pary
