/*
 * Checks Ed25519 release signatures with libsodium. Both kinds of check run through one shared
 * routine, which turns key, signature and digest from text into fixed-size bytes and then
 * verifies; they differ only in the message that was signed and in the refusal texts. The
 * functions that take no key pass the built-in one to those that do. Nothing here reads or hashes
 * a file: success says only that the given digest was signed.
 */
#include "podpis/podpis.h"

#include <sodium.h>

#include <array>
#include <optional>

#include "nastroyki.h"
#include "osnova/tekst.h"

namespace podpis {

namespace {

// Accepts exactly 2 * N hex digits, so 64 for a 32-byte value. Given an end pointer,
// sodium_hex2bin can stop at a non-hex character and still return 0, hence the checks of the byte
// count and of where it stopped.
template <size_t N> std::optional<std::array<unsigned char, N>> изHex(std::string_view hex) {
  std::array<unsigned char, N> б{};
  size_t n = 0;
  const char *конец = nullptr;
  if (hex.size() != 2 * N ||
      sodium_hex2bin(б.data(), б.size(), hex.data(), hex.size(), nullptr, &n, &конец) != 0 ||
      n != N || конец != hex.data() + hex.size())
    return std::nullopt;
  return б;
}

// The libsodium macro counts the terminating zero, so 1 is taken off: 64 bytes give 89 - 1 = 88.
std::optional<std::array<unsigned char, crypto_sign_BYTES>> изBase64(std::string_view текст) {
  std::array<unsigned char, crypto_sign_BYTES> б{};
  size_t n = 0;
  const char *конец = nullptr;
  // Exactly 88 characters with their padding: anything else is no signature.
  if (текст.size() !=
          sodium_base64_ENCODED_LEN(crypto_sign_BYTES, sodium_base64_VARIANT_ORIGINAL) - 1 ||
      sodium_base642bin(б.data(), б.size(), текст.data(), текст.size(), nullptr, &n, &конец,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      n != б.size() || конец != текст.data() + текст.size())
    return std::nullopt;
  return б;
}

struct Тексты {
  const char *безПодписи, *неРазобрать, *неСходится;
};
constexpr Тексты выпуска{"выпуск без подписи — ставить не будем", "подпись выпуска не разобрать",
                         "подпись выпуска не сходится — файл не наш"};
constexpr Тексты версии{"выпуск без подписи версии — ставить не будем",
                        "подпись версии не разобрать",
                        "подпись версии не сходится — это не тот выпуск"};

// The steps both checks share; данные is what was signed, made from the
// parsed digest (or nothing when the digest does not parse).
template <class Данные>
osnova::Готово проверить(std::string_view ключ, std::string_view отпечаток,
                         std::string_view подпись, const Тексты &т, Данные данные) {
  // sodium_init returns 1 when the library is already set up, so only a negative result is a
  // failure and repeated calls are fine.
  if (sodium_init() < 0) return osnova::Сбой("проверка подписи недоступна");
  const auto к = изHex<crypto_sign_PUBLICKEYBYTES>(ключ);
  if (!к) return osnova::Сбой("открытый ключ выпусков испорчен");
  if (подпись.empty()) return osnova::Сбой(т.безПодписи);
  const auto п = изBase64(подпись);
  if (!п) return osnova::Сбой(т.неРазобрать);
  // The digest is parsed before данные runs, so the callback gets exactly 32 bytes, and the digest
  // text it may use instead is known to be 64 hex digits.
  const auto о = изHex<crypto_hash_sha256_BYTES>(отпечаток);
  if (!о) return osnova::Сбой("отпечаток файла не разобрать");
  if (!Сходится(*к, данные(*о), *п)) return osnova::Сбой(т.неСходится);
  return {};
}

} // namespace

bool Сходится(std::span<const unsigned char, 32> ключ, std::string_view сообщение,
              std::span<const unsigned char, 64> подпись) {
  if (sodium_init() < 0) return false;
  return crypto_sign_verify_detached(подпись.data(),
                                     reinterpret_cast<const unsigned char *>(сообщение.data()),
                                     сообщение.size(), ключ.data()) == 0;
}

std::string Утверждение(std::string_view платформа, std::string_view версия, std::string_view имя,
                        std::string_view отпечаток) {
  std::string у = "zelk-vypusk/1\n";
  у.append(платформа).append("\n").append(версия).append("\n").append(имя).append("\n");
  // Only hex digits reach here, so ASCII lower case is the whole story.
  for (const char c : отпечаток) у += (c >= 'A' && c <= 'F') ? static_cast<char>(c + 32) : c;
  return у;
}

osnova::Готово ProveritKlyuchom(std::string_view ключ, std::string_view отпечаток,
                                std::string_view подпись) {
  // The message is the 32 raw digest bytes, not their hex text, so the letter case of the digest
  // does not matter. The explicit length keeps zero bytes inside it.
  return проверить(ключ, отпечаток, подпись, выпуска, [](const auto &байты) {
    return std::string(reinterpret_cast<const char *>(байты.data()), байты.size());
  });
}

osnova::Готово ProveritVypuskKlyuchom(std::string_view ключ, std::string_view платформа,
                                      std::string_view версия, std::string_view имя,
                                      std::string_view отпечаток, std::string_view подпись) {
  // The parsed bytes are ignored because the statement carries the digest as text.
  return проверить(ключ, отпечаток, подпись, версии,
                   [&](const auto &) { return Утверждение(платформа, версия, имя, отпечаток); });
}

osnova::Готово Proverit(std::string_view отпечаток, std::string_view подпись) {
  return ProveritKlyuchom(nastroyki::КлючВыпусков, отпечаток, подпись);
}

osnova::Готово ProveritVypusk(std::string_view платформа, std::string_view версия,
                              std::string_view имя, std::string_view отпечаток,
                              std::string_view подпись) {
  return ProveritVypuskKlyuchom(nastroyki::КлючВыпусков, платформа, версия, имя, отпечаток,
                                подпись);
}

} // namespace podpis
