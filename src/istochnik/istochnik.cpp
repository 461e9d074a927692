/*
 * Decides whether an update may be fetched from an address. Разобрать splits off the scheme and
 * the host and refuses malformed text; ПроверитьСреди then wants https and a host equal to one on
 * the list. Проверить is the same check with the built-in list. An address without a scheme or
 * host still parses, and it is the later comparisons that turn it down.
 */
#include "istochnik/istochnik.h"

#include "nastroyki.h"
#include "osnova/format.h"
#include "osnova/tekst.h"

namespace istochnik {

namespace {

bool буква(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool цифра(char c) {
  return c >= '0' && c <= '9';
}
bool шестн(char c) {
  return цифра(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool экранированиеВерно(std::string_view s) {
  // Two hex digits must follow each '%', so "%2" at the very end fails on length before s[i + 2]
  // is read.
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == '%' && (i + 2 >= s.size() || !шестн(s[i + 1]) || !шестн(s[i + 2]))) return false;
  return true;
}

} // namespace

std::optional<ЧастиАдреса> Разобрать(std::string_view адрес) {
  for (const char c : адрес)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
  if (!экранированиеВерно(адрес)) return std::nullopt;
  ЧастиАдреса ч;
  std::string_view остаток = адрес;
  // A scheme is letters first, then letters, digits, "+", "-", ".", up to the colon.
  const size_t двоеточие = остаток.find(':');
  const size_t разделитель = остаток.find_first_of("/?#");
  // A colon marks a scheme only ahead of the first '/', '?' or '#': "/a:b" is a relative path,
  // while "1a:b" is refused because its scheme starts with a digit.
  if (двоеточие != std::string_view::npos &&
      (разделитель == std::string_view::npos || двоеточие < разделитель)) {
    const std::string_view схема = остаток.substr(0, двоеточие);
    bool верна = !схема.empty() && буква(схема.front());
    for (const char c : схема)
      if (!буква(c) && !цифра(c) && c != '+' && c != '-' && c != '.') верна = false;
    if (!верна) return std::nullopt; // a colon in the first segment of a path
    ч.схема = std::string(схема);
    остаток.remove_prefix(двоеточие + 1);
  }
  if (!osnova::НачинаетсяС(остаток, "//")) return ч; // no host at all
  остаток.remove_prefix(2);
  std::string_view власть = остаток.substr(0, остаток.find_first_of("/?#"));
  if (const size_t собака = власть.rfind('@'); собака != std::string_view::npos)
    власть.remove_prefix(собака + 1);
  std::string_view порт;
  // An IPv6 address has colons of its own, so its end is found by the bracket: "[::1]:80" gives
  // the host "::1" and the port "80".
  if (!власть.empty() && власть.front() == '[') {
    const size_t скобка = власть.find(']');
    if (скобка == std::string_view::npos) return std::nullopt;
    ч.хост = std::string(власть.substr(1, скобка - 1));
    const std::string_view после = власть.substr(скобка + 1);
    if (!после.empty() && после.front() != ':') return std::nullopt;
    if (!после.empty()) порт = после.substr(1);
  } else {
    const size_t д = власть.rfind(':');
    ч.хост = std::string(власть.substr(0, д));
    if (д != std::string_view::npos) порт = власть.substr(д + 1);
    for (const char c : ч.хост)
      if (c == ' ' || c == '[' || c == ']' || c == '<' || c == '>' || c == '"' || c == '\\' ||
          c == '^' || c == '`' || c == '{' || c == '|' || c == '}')
        return std::nullopt;
  }
  // An empty port passes, as in "host:"; the digits are not checked for range.
  for (const char c : порт)
    if (!цифра(c)) return std::nullopt;
  return ч;
}

osnova::Готово ПроверитьСреди(std::string_view адрес, std::span<const char *const> хосты) {
  const auto ч = Разобрать(адрес);
  if (!ч) return osnova::Сбой("адрес обновления не разобрать");
  if (!osnova::РавныБезРегистра(ч->схема, "https"))
    return osnova::Сбой("обновление отдаётся не по https");
  // Equality of the whole host, not of its ending: a subdomain of a listed host does not match.
  for (const char *хост : хосты)
    if (ч->хост == хост) return {};
  return osnova::СбойФ("обновление предлагают скачать с чужого адреса: %s", ч->хост);
}

osnova::Готово Проверить(std::string_view адрес) {
  return ПроверитьСреди(адрес, nastroyki::ХостыОбновлений);
}

} // namespace istochnik
