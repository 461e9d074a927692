// libFuzzer target: validating and completing configuration texts. The first
// byte chooses the strict flag and whether a key is put in.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "konfig/konfig.h"

namespace {

bool есть(std::string_view s, std::string_view часть) {
  return s.find(часть) != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *данные, std::size_t n) {
  if (n == 0) return 0;
  const std::string текст(reinterpret_cast<const char *>(данные) + 1, n - 1);
  const bool строгий = данные[0] & 1;
  // A key of the base64 alphabet cannot form a placeholder with its neighbours.
  const std::string_view ключ =
      (данные[0] & 2) ? "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=" : "";

  const auto ошибка = konfig::Proverit(текст);
  if (!ошибка) {
    if (!есть(текст, "[Interface]") || !есть(текст, "[Peer]") || !есть(текст, "PrivateKey") ||
        !есть(текст, "Endpoint"))
      __builtin_trap();
  } else if (ошибка->rfind("настройка не похожа на WireGuard", 0) != 0 &&
             ошибка->rfind("в настройке нет ключа или адреса входа", 0) != 0 &&
             ошибка->rfind("непонятная строка в настройке: ", 0) != 0 &&
             ошибка->rfind("в настройке посторонняя строка: ", 0) != 0) {
    __builtin_trap();
  }

  const std::string собранный = konfig::Sobrat(текст, ключ, строгий);
  if (ключ.empty() && строгий && собранный != текст) __builtin_trap();
  if (!ключ.empty() && есть(собранный, konfig::Заполнитель)) __builtin_trap();
  if (!есть(текст, konfig::Заполнитель) && !есть(текст, konfig::ВесьТрафик) && собранный != текст)
    __builtin_trap();
  return 0;
}
