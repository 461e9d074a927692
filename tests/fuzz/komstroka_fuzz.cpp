// libFuzzer target: command lines. The input, cut at NUL bytes, is an argument
// list; joined by either rule it must split back unchanged under the
// documented Windows rules.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../unit/razbor_komandy.h"
#include "komstroka/komstroka.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *данные, std::size_t n) {
  const std::string_view вход(reinterpret_cast<const char *>(данные), n);
  std::vector<std::string> аргументы;
  for (size_t начало = 0; начало <= вход.size() && !вход.empty();) {
    const size_t конец = std::min(вход.find('\0', начало), вход.size());
    аргументы.emplace_back(вход.substr(начало, конец - начало));
    начало = конец + 1;
  }
  std::vector<std::string> ожидается{"C:\\Program Files\\p.exe"};
  ожидается.insert(ожидается.end(), аргументы.begin(), аргументы.end());
  if (razbor::Строка(komstroka::ДляЗапуска(ожидается[0], аргументы)) != ожидается) __builtin_trap();
  if (razbor::Аргументы(komstroka::ДляПрав(аргументы)) != аргументы) __builtin_trap();
  return 0;
}
