#include "chistka/chistka.h"

#include <optional>

#include <sodium.h>

#include "osnova/tekst.h"

// Each rule is a small scanner that finds the same leftmost match a backtracking
// regular expression engine would, in one pass and without recursion: the texts
// scrubbed here can be a megabyte long.
namespace chistka {
namespace {

struct Совпадение {
  size_t начало = 0;
  size_t конецГруппы = 0; // the kept part is [начало, конецГруппы)
  size_t конец = 0;
};

bool Пробел(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool Буква(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool Цифра(char c) {
  return c >= '0' && c <= '9';
}
bool Base64(char c) {
  return Буква(c) || Цифра(c) || c == '+' || c == '/';
}

char Строчная(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether т continues at i with слово (given in lower case), ignoring ASCII case.
bool ЕстьСлово(std::string_view т, size_t i, std::string_view слово) {
  if (i > т.size() || т.size() - i < слово.size()) return false;
  for (size_t k = 0; k < слово.size(); ++k)
    if (Строчная(т[i + k]) != слово[k]) return false;
  return true;
}

size_t ПослеПробелов(std::string_view т, size_t i) {
  while (i < т.size() && Пробел(т[i])) ++i;
  return i;
}

template <class Класс> size_t ПослеКласса(std::string_view т, size_t i, Класс входит) {
  while (i < т.size() && входит(т[i])) ++i;
  return i;
}

// Between a separator and what must follow it a greedy \s* can only give back
// white space, which never matches a separator; so skipping the whole run is
// exactly what the engine ends up with.

// 1: ((?:PrivateKey|PresharedKey)\s*[=:]\s*)\S+
std::optional<Совпадение> КлючКонфигурации(std::string_view т, size_t i) {
  size_t j;
  if (ЕстьСлово(т, i, "privatekey"))
    j = i + 10;
  else if (ЕстьСлово(т, i, "presharedkey"))
    j = i + 12;
  else
    return std::nullopt;
  j = ПослеПробелов(т, j);
  if (j == т.size() || (т[j] != '=' && т[j] != ':')) return std::nullopt;
  // \S+ needs a non-space; giving back white space from \s* cannot provide one,
  // so only the end of the text makes this fail.
  j = ПослеПробелов(т, j + 1);
  if (j == т.size()) return std::nullopt;
  return Совпадение{i, j, ПослеКласса(т, j, [](char c) { return !Пробел(c); })};
}

// 2: ((?:Authorization\s*:\s*)?Bearer\s+)[A-Za-z0-9._~+/=-]+
bool СимволТокена(char c) {
  return Буква(c) || Цифра(c) || c == '.' || c == '_' || c == '~' || c == '+' || c == '/' ||
         c == '=' || c == '-';
}

std::optional<Совпадение> Токен(std::string_view т, size_t i) {
  const auto сBearer = [&](size_t j) -> std::optional<Совпадение> {
    if (!ЕстьСлово(т, j, "bearer")) return std::nullopt;
    const size_t к = ПослеПробелов(т, j + 6);
    if (к == j + 6) return std::nullopt;
    const size_t конец = ПослеКласса(т, к, СимволТокена);
    if (конец == к) return std::nullopt;
    return Совпадение{i, к, конец};
  };
  // The optional header name is tried first; without it the match may still
  // start here only at "Bearer" itself.
  if (ЕстьСлово(т, i, "authorization")) {
    const size_t j = ПослеПробелов(т, i + 13);
    if (j < т.size() && т[j] == ':')
      if (auto с = сBearer(ПослеПробелов(т, j + 1))) return с;
  }
  return сBearer(i);
}

// 3: ([?&](?:k|key|token|tok|secret|code|sig|pass(?:word)?|api_key)=)[^&\s"']+
bool СимволЗначения(char c) {
  return c != '&' && c != '"' && c != '\'' && !Пробел(c);
}

std::optional<Совпадение> Параметр(std::string_view т, size_t i) {
  if (т[i] != '?' && т[i] != '&') return std::nullopt;
  // In the pattern's order, "password" before "pass" as the greedy (?:word)? tries.
  static constexpr std::string_view имена[] = {"k",    "key", "token",    "tok",  "secret",
                                               "code", "sig", "password", "pass", "api_key"};
  for (const auto имя : имена) {
    if (!ЕстьСлово(т, i + 1, имя)) continue;
    size_t j = i + 1 + имя.size();
    if (j == т.size() || т[j] != '=') continue;
    ++j;
    const size_t конец = ПослеКласса(т, j, СимволЗначения);
    if (конец > j) return Совпадение{i, j, конец};
  }
  return std::nullopt;
}

// 4: ("(?:token|private_?key|preshared_?key|secret|password|code|sig|api_key)"\s*:\s*")[^"]*
std::optional<Совпадение> ЧленJSON(std::string_view т, size_t i) {
  if (т[i] != '"') return std::nullopt;
  static constexpr std::string_view имена[] = {
      "token",  "private_key", "privatekey", "preshared_key", "presharedkey",
      "secret", "password",    "code",       "sig",           "api_key"};
  for (const auto имя : имена) {
    if (!ЕстьСлово(т, i + 1, имя)) continue;
    size_t j = i + 1 + имя.size();
    if (j == т.size() || т[j] != '"') continue;
    j = ПослеПробелов(т, j + 1);
    if (j == т.size() || т[j] != ':') continue;
    j = ПослеПробелов(т, j + 1);
    if (j == т.size() || т[j] != '"') continue;
    ++j;
    // No closing quote is needed: the value runs to the end of the text then.
    return Совпадение{i, j, ПослеКласса(т, j, [](char c) { return c != '"'; })};
  }
  return std::nullopt;
}

using Попытка = std::optional<Совпадение> (*)(std::string_view, size_t);

template <Попытка попытка> std::optional<Совпадение> Перебор(std::string_view т, size_t от) {
  for (size_t i = от; i < т.size(); ++i)
    if (auto с = попытка(т, i)) return с;
  return std::nullopt;
}

// 5: [A-Za-z0-9+/]{42}[AEIMQUYcgkosw048]=
// Fixed length, so the leftmost match is the one with the leftmost "="; counting
// the base64 run before each "=" finds it without trying every start.
bool КонецКлюча(char c) {
  return std::string_view("AEIMQUYcgkosw048").find(c) != std::string_view::npos;
}

std::optional<Совпадение> Ключ(std::string_view т, size_t от) {
  constexpr size_t длина = 44;
  size_t подряд = 0; // base64 characters just before j, not counting those before от
  for (size_t j = от; j < т.size(); ++j) {
    if (т[j] == '=' && подряд >= длина - 1 && КонецКлюча(т[j - 1]))
      return Совпадение{j + 1 - длина, j + 1 - длина, j + 1};
    подряд = Base64(т[j]) ? подряд + 1 : 0;
  }
  return std::nullopt;
}

using Поиск = std::optional<Совпадение> (*)(std::string_view, size_t);
using Замена = void (*)(std::string &, std::string_view, const Совпадение &);

void Звёзды(std::string &out, std::string_view т, const Совпадение &с) {
  out.append(т.substr(с.начало, с.конецГруппы - с.начало));
  out += "***";
}

void Отпечаток(std::string &out, std::string_view т, const Совпадение &с) {
  [[maybe_unused]] static const int готов = sodium_init();
  unsigned char дайджест[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(дайджест, reinterpret_cast<const unsigned char *>(т.data() + с.начало),
                     с.конец - с.начало);
  out += "ключ#";
  out += osnova::ВШестнадцатеричный(дайджест, 4);
}

// Replace-all: the search resumes after each replaced match. No rule matches
// the empty text, so every step moves forward.
std::string Заменить(std::string_view т, Поиск найти, Замена заменить) {
  std::string out;
  out.reserve(т.size());
  size_t от = 0;
  while (const auto с = найти(т, от)) {
    out.append(т.substr(от, с->начало - от));
    заменить(out, т, *с);
    от = с->конец;
  }
  out.append(т.substr(от));
  return out;
}

} // namespace

std::string Вычистить(std::string_view текст) {
  std::string т = Заменить(текст, Перебор<КлючКонфигурации>, Звёзды);
  т = Заменить(т, Перебор<Токен>, Звёзды);
  т = Заменить(т, Перебор<Параметр>, Звёзды);
  т = Заменить(т, Перебор<ЧленJSON>, Звёзды);
  return Заменить(т, Ключ, Отпечаток);
}

std::vector<std::string> АргументыДляЖурнала(const std::vector<std::string> &аргументы) {
  std::vector<std::string> out = аргументы;
  if (out.size() >= 2 && (out[0] == "вход" || out[0] == "login"))
    for (size_t i = 1; i < out.size(); ++i) out[i] = "***";
  return out;
}

} // namespace chistka
