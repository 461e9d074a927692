#include "obnova/obnova.h"

#include <cmath>
#include <limits>

#include "osnova/format.h"
#include "osnova/tekst.h"

namespace obnova {

namespace {

using json = nlohmann::json;

std::string текст(const json &о, const char *ключ) {
  const auto it = о.find(ключ);
  return it != о.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t целое(const json &о, const char *ключ) {
  const auto it = о.find(ключ);
  if (it == о.end() || !it->is_number()) return 0;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_unsigned()) return std::numeric_limits<std::int64_t>::max();
  const double d = std::trunc(it->get<double>());
  if (!(d > -9.2e18)) return d < 0 ? std::numeric_limits<std::int64_t>::min() : 0;
  if (d >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(d);
}

// A decimal integer as the system's parser takes it: an optional sign, then
// digits; out of range fails.
std::optional<std::int64_t> число(std::string_view s) {
  bool минус = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    минус = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    if (v > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (минус) {
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1)
      return std::nullopt;
    return v == 0 ? std::optional<std::int64_t>(0) : std::nullopt; // negative
  }
  if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

} // namespace

osnova::Итог<Ответ> Разобрать(const json &объект) {
  Ответ о;
  if (объект.is_object()) о.Версия = текст(объект, "version");
  if (о.Версия.empty()) return osnova::Сбой("сервер не назвал версию");
  const auto файлы = объект.find("files");
  if (файлы == объект.end() || !файлы->is_object()) return о;
  for (const auto &[имя, ф] : файлы->items()) {
    if (!ф.is_object()) continue;
    о.Файлы[имя] = Файл{.Адрес = текст(ф, "url"),
                        .Отпечаток = текст(ф, "sha256"),
                        .Размер = целое(ф, "size"),
                        .Подпись = текст(ф, "sig"),
                        .ПодписьВерсии = текст(ф, "sig2")};
  }
  return о;
}

std::optional<std::vector<std::int64_t>> Части(std::string_view версия) {
  if (версия.empty()) return std::nullopt;
  std::vector<std::int64_t> ч;
  for (;;) {
    const size_t точка = версия.find('.');
    const auto n = число(версия.substr(0, точка));
    if (!n) return std::nullopt;
    ч.push_back(*n);
    if (точка == std::string_view::npos) return ч;
    версия.remove_prefix(точка + 1);
  }
}

Сравнение Сравнить(std::string_view a, std::string_view b) {
  const auto ча = Части(a), чб = Части(b);
  if (!ча || !чб) return {};
  const size_t n = std::max(ча->size(), чб->size());
  for (size_t i = 0; i < n; ++i) {
    const std::int64_t x = i < ча->size() ? (*ча)[i] : 0;
    const std::int64_t y = i < чб->size() ? (*чб)[i] : 0;
    if (x != y) return {.знак = x < y ? -1 : 1, .верно = true};
  }
  return {.знак = 0, .верно = true};
}

Решение СтавитьФайлы(const Ответ &ответ, std::string_view своя,
                     std::span<const std::string_view> нужные) {
  const auto нельзя = [](std::string причина) { return Решение{false, std::move(причина)}; };
  if (ответ.Версия == своя) return нельзя(osnova::Ф("Установлена последняя версия (%s).", своя));
  const Сравнение с = Сравнить(ответ.Версия, своя);
  if (!с.верно)
    return нельзя("Сервер назвал непонятную версию «" + ответ.Версия + "». Ставить не буду.");
  if (с.знак < 0)
    return нельзя(osnova::Ф("Сервер предлагает более старую версию (%s < %s). Ставить не буду.",
                            ответ.Версия, своя));
  for (const std::string_view имя : нужные) {
    const std::string и(имя);
    const auto it = ответ.Файлы.find(и);
    if (it == ответ.Файлы.end())
      return нельзя("Обновление неполное: сервер не назвал " + и + ". Ставить не буду.");
    const Файл &ф = it->second;
    if (ф.Адрес.empty())
      return нельзя("Обновление неполное: у " + и + " нет адреса. Ставить не буду.");
    if (ф.Отпечаток.size() != 64)
      return нельзя("У " + и + " нет отпечатка — проверить скачанное нечем. Ставить не буду.");
    if (ф.Подпись.empty()) return нельзя("У " + и + " нет подписи выпуска. Ставить не буду.");
  }
  return {true, {}};
}

bool ЗоветОбновиться(const json &ответ, std::string_view своя) {
  if (!ответ.is_object()) return false;
  if (const std::string последняя = текст(ответ, "latest_version"); !последняя.empty()) {
    const Сравнение с = Сравнить(последняя, своя);
    return с.верно && с.знак > 0;
  }
  const auto надо = ответ.find("nado_obnovitsya");
  return надо != ответ.end() && надо->is_boolean() && надо->get<bool>();
}

bool ПростоеИмя(std::string_view имя) {
  if (имя.empty() || имя == "." || имя == "..") return false;
  return имя.find_first_of("/\\:") == std::string_view::npos &&
         имя.find('\0') == std::string_view::npos;
}

} // namespace obnova
