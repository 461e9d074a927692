// Secrets in the state file are sealed with DPAPI for the signed-in user and
// a per-purpose entropy, so a copied file is useless elsewhere and a token
// envelope does not open as a key.
#include "store_windows.h"

#include <windows.h>
#include <dpapi.h>

#include <sodium.h>

#include <vector>

#include "nastroyki.h"
#include "store.h"
#include "win/ruchka.h"
#include "win/sistema.h"

namespace {

void готовитьSodium() {
  [[maybe_unused]] static const int готов = sodium_init();
}

// The buffer stays owned by the caller and must outlive the system call.
DATA_BLOB blob(const std::string &байты) {
  DATA_BLOB b;
  b.cbData = static_cast<DWORD>(байты.size());
  b.pbData = reinterpret_cast<BYTE *>(const_cast<char *>(байты.data()));
  return b;
}

// A copy of a blob the system returned; its buffer is wiped (it may hold an
// unsealed secret) and released.
osnova::Тайна bytes(const DATA_BLOB &b) {
  win::ЛокальнаяПамять владелец(reinterpret_cast<HLOCAL>(b.pbData));
  if (!b.pbData || b.cbData == 0) return {};
  osnova::Тайна копия(reinterpret_cast<const char *>(b.pbData), b.cbData);
  SecureZeroMemory(b.pbData, b.cbData);
  return копия;
}

std::string вBase64(const std::string &байты) {
  готовитьSodium();
  std::string текст(sodium_base64_ENCODED_LEN(байты.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(текст.data(), текст.size(),
                    reinterpret_cast<const unsigned char *>(байты.data()), байты.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  текст.resize(текст.size() - 1); // the terminating zero
  return текст;
}

std::optional<std::string> изBase64(const std::string &текст) {
  готовитьSodium();
  std::string байты(текст.size() / 4 * 3 + 3, '\0');
  size_t длина = 0;
  // No end pointer: any character outside the alphabet fails the whole text.
  if (sodium_base642bin(reinterpret_cast<unsigned char *>(байты.data()), байты.size(), текст.data(),
                        текст.size(), nullptr, &длина, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  байты.resize(длина);
  return байты;
}

} // namespace

std::string purpose(std::string_view слово, std::int64_t usi) {
  std::string п = nastroyki::ЭнтропияПродукт;
  п += слово;
  п += nastroyki::ЭнтропияУслуга;
  п += std::to_string(usi);
  return п;
}

Итог<std::string> seal(const std::string &plain, const std::string &entropy) {
  DATA_BLOB вход = blob(plain);
  DATA_BLOB энтропия = blob(entropy);
  DATA_BLOB выход{};
  if (!CryptProtectData(&вход, nullptr, &энтропия, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                        &выход))
    return std::unexpected(win::системная());
  return вBase64(bytes(выход));
}

Итог<osnova::Тайна> open(const std::string &envelope, const std::string &entropy) {
  const std::optional<std::string> запечатано = изBase64(envelope);
  if (!запечатано) return Сбой("испорченный конверт");
  DATA_BLOB вход = blob(*запечатано);
  DATA_BLOB энтропия = blob(entropy);
  DATA_BLOB выход{};
  // The system's own reason is not passed on: to the user every such case is
  // the same, a secret this computer cannot open.
  if (!CryptUnprotectData(&вход, nullptr, &энтропия, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &выход))
    return Сбой("секрет не расшифровывается на этом компьютере");
  return bytes(выход);
}

Итог<osnova::Тайна> State::Token() const {
  if (TokenSealed.empty()) return Сбой("вход не выполнен");
  return open(TokenSealed, purpose(nastroyki::ЭнтропияТокен, 0));
}

Готово State::SetToken(const std::string &token) {
  Итог<std::string> конверт = seal(token, purpose(nastroyki::ЭнтропияТокен, 0));
  if (!конверт) return std::unexpected(конверт.error());
  TokenSealed = std::move(*конверт);
  return {};
}

Итог<osnova::Тайна> Pair::PrivateKey(std::int64_t usi) const {
  return open(PrivSealed, purpose(nastroyki::ЭнтропияКлюч, usi));
}

Готово Pair::SetPrivateKey(std::int64_t usi, const std::string &key) {
  Итог<std::string> конверт = seal(key, purpose(nastroyki::ЭнтропияКлюч, usi));
  if (!конверт) return std::unexpected(конверт.error());
  PrivSealed = std::move(*конверт);
  return {};
}
