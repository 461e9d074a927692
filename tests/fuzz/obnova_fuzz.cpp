// libFuzzer target: the release offer's decoder and its rules, the version
// comparison and the rollback mark's decoder on arbitrary input. The first
// byte chooses what the rest is fed to.
#include <cstddef>
#include <cstdint>
#include <string>

#include "obnova/obnova.h"
#include "vozvrat/vozvrat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *данные, std::size_t n) {
  if (n == 0) return 0;
  const std::string текст(reinterpret_cast<const char *>(данные) + 1, n - 1);
  switch (данные[0] % 3) {
  case 0: {
    const auto j = nlohmann::json::parse(текст, nullptr, false);
    if (j.is_discarded()) return 0;
    const auto ответ = obnova::Разобрать(j);
    if (!ответ) return 0;
    // An offer always names its version, and an acceptable one is never the own.
    if (ответ->Версия.empty()) __builtin_trap();
    const auto р = obnova::СтавитьФайлы(*ответ, "7.4");
    if (р.можно == !р.причина.empty()) __builtin_trap();
    if (р.можно && ответ->Версия == "7.4") __builtin_trap();
    for (const auto &[имя, файл] : ответ->Файлы) (void)obnova::ПростоеИмя(имя);
    return 0;
  }
  case 1: {
    if (const auto о = vozvrat::ИзТекста(текст)) {
      // What is written reads back the same.
      const auto снова = vozvrat::ИзТекста(vozvrat::ВТекст(*о));
      if (!снова || снова->Версия != о->Версия || снова->Откатов != о->Откатов) __builtin_trap();
    }
    return 0;
  }
  default: {
    const size_t пол = текст.size() / 2;
    const auto а = obnova::Сравнить(текст.substr(0, пол), текст.substr(пол));
    const auto б = obnova::Сравнить(текст.substr(пол), текст.substr(0, пол));
    // Antisymmetric, and valid or not both ways.
    if (а.верно != б.верно || (а.верно && а.знак != -б.знак)) __builtin_trap();
    return 0;
  }
  }
}
