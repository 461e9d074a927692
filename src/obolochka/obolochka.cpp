#include "obolochka/obolochka.h"

#include "osnova/tekst.h"

namespace obolochka {

namespace {
bool кавычка(char32_t c) {
  return c == U'\'' || (c >= 0x2018 && c <= 0x201B);
}
} // namespace

std::string Внутри(std::string_view s) {
  std::string текст;
  текст.reserve(s.size());
  // Decoding first means a broken or overlong sequence can never turn into a quote
  // that PowerShell would read differently from us.
  for (size_t i = 0; i < s.size();) {
    const char32_t c = osnova::СледующийСимвол(s, i);
    if (c == 0) continue; // a NUL would end the command line early
    osnova::ДобавитьСимвол(текст, c);
    if (кавычка(c)) osnova::ДобавитьСимвол(текст, c);
  }
  return текст;
}

std::string Кавычки(std::string_view s) {
  return "'" + Внутри(s) + "'";
}

} // namespace obolochka
