#include "nomer/nomer.h"

#include <charconv>

#include "osnova/format.h"
#include "osnova/tekst.h"

namespace nomer {

namespace {

bool цифра(char c) {
  return c >= '0' && c <= '9';
}

} // namespace

osnova::Итог<std::int64_t> Услуги(std::string_view текст) {
  std::string_view цифры = текст;
  if (!цифры.empty() && (цифры[0] == '+' || цифры[0] == '-')) цифры.remove_prefix(1);
  if (цифры.empty()) return 0;
  for (const char c : цифры)
    if (!цифра(c)) return 0;
  // from_chars takes a minus but no plus.
  const std::string_view число = текст[0] == '+' ? цифры : текст;
  std::int64_t n = 0;
  const auto [конец, ошибка] = std::from_chars(число.data(), число.data() + число.size(), n, 10);
  if (ошибка == std::errc() && конец == число.data() + число.size()) return n;
  const std::string показ = osnova::ДлинаВСимволах(текст) > 24
                                ? osnova::ПервыеСимволы(текст, 24) + "…"
                                : std::string(текст);
  return osnova::СбойФ("такого номера услуги не бывает: %s", показ);
}

} // namespace nomer
