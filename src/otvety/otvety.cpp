/*
 * Reads JSON answers of the service into plain records. Small typed readers each look up one
 * member and give a neutral value when it is absent or of another type, so the record builders
 * further down need few checks of their own. Lists pass through Список, and the builders work on
 * the objects it returns. Numbers have two routes: Целое bends a value into range, while Номер
 * refuses whatever is not exact. No state is kept between calls.
 */
#include "otvety/otvety.h"

#include <cmath>

#include "osnova/tekst.h"

namespace otvety {

std::string Текст(const json &о, const char *ключ) {
  // get<std::string> throws on a value of another type, so the type is tested first; a JSON null
  // thus reads like a missing member.
  if (!о.is_object()) return {};
  const auto it = о.find(ключ);
  return it != о.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// True for integers and fractions alike, false for null and for a number in quotes. The numeric
// readers call it before at(), which throws when the key is missing.
bool ЕстьЧисло(const json &о, const char *ключ) {
  if (!о.is_object()) return false;
  const auto it = о.find(ключ);
  return it != о.end() && it->is_number();
}

double Число(const json &о, const char *ключ) {
  return ЕстьЧисло(о, ключ) ? о.at(ключ).get<double>() : 0.0;
}

std::int64_t Целое(const json &о, const char *ключ) {
  if (!ЕстьЧисло(о, ключ)) return 0;
  const json &v = о.at(ключ);
  // Unsigned first: the library counts it as an integer too.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // Without the clamp a value such as 18446744073709551615 would come out of the cast negative.
    return u > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  const double d = v.get<double>();
  // NaN compares false with both bounds below and would reach the cast, which is undefined for it.
  if (std::isnan(d)) return 0;
  // Truncation toward zero; values beyond the 64-bit range are clamped, not undefined.
  if (d <= -9223372036854775808.0) return INT64_MIN;
  // As a double this literal rounds up to 2^63, the first value that does not fit, hence >= and
  // not >.
  if (d >= 9223372036854775807.0) return INT64_MAX;
  return static_cast<std::int64_t>(d);
}

std::optional<std::int64_t> Номер(const json &о, const char *ключ) {
  if (!ЕстьЧисло(о, ключ)) return std::nullopt;
  const json &v = о.at(ключ);
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u < 1 || u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  // The parser stores non-negative integers as unsigned, so parsed text gets here with negative
  // ones; a value built in code from a signed integer may still be positive.
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i < 1) return std::nullopt;
    return i;
  }
  // Written with a fraction or an exponent: taken only when the double holds
  // that very integer (below 2^53 every integer is exact).
  const double d = v.get<double>();
  // The range test is negated so that NaN is refused too. 5.0 and 5e0 give 5, 5.5 gives nothing,
  // and 2^53 itself is refused because 2^53+1 rounds onto it.
  if (!(d >= 1 && d < 9007199254740992.0) || std::trunc(d) != d) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

bool Логич(const json &о, const char *ключ, bool поУмолчанию) {
  if (!о.is_object()) return поУмолчанию;
  const auto it = о.find(ключ);
  return it != о.end() && it->is_boolean() ? it->get<bool>() : поУмолчанию;
}

std::vector<json> Список(const json &о, const char *ключ) {
  std::vector<json> список;
  if (!о.is_object()) return список;
  const auto it = о.find(ключ);
  if (it == о.end() || !it->is_array()) return список;
  // Elements are copied, so the list stays valid after the answer is gone.
  for (const auto &э : *it)
    if (э.is_object()) список.push_back(э);
  return список;
}

std::optional<Binding> bindingOf(const json &о) {
  const std::string config = Текст(о, "config"), ключ = Текст(о, "client_public_key"),
                    устройство = Текст(о, "device_id");
  // Целое reads a missing number as 0, so presence is tested separately; a generation sent as 0 is
  // accepted.
  if (config.empty() || ключ.empty() || устройство.empty() || !ЕстьЧисло(о, "service_id") ||
      !ЕстьЧисло(о, "generation"))
    return std::nullopt;
  return Binding{.ServiceID = Целое(о, "service_id"),
                 .DeviceID = устройство,
                 .Generation = Целое(о, "generation"),
                 .PublicKey = ключ,
                 .Config = config};
}

Service УслугаИз(const json &о) {
  Service у;
  у.Usi = Целое(о, "usi");
  у.Name = Текст(о, "title");
  // An empty title counts as missing and gives way to the name.
  if (у.Name.empty()) у.Name = Текст(о, "name");
  у.Label = Текст(о, "label");
  у.Status = Текст(о, "status");
  у.Expire = Текст(о, "expire");
  у.Group = Текст(о, "group");
  у.Connectable = Логич(о, "connectable");
  у.Entry = Текст(о, "entry");
  у.Kind = Текст(о, "kind");
  у.Устройство = Текст(о, "device");
  // Counts as on unless the answer holds a real false.
  у.Автопродление = Логич(о, "auto_bill", true);
  return у;
}

Учётка УчёткаИз(const json &ответ) {
  Учётка у{.услуги = {},
           .имя = Текст(ответ, "name"),
           .номер = Целое(ответ, "uid"),
           .баланс = Число(ответ, "balance")};
  for (const auto &о : Список(ответ, "services")) у.услуги.push_back(УслугаИз(о));
  return у;
}

// An age of 0 seconds and a missing age both read as 0; ЕстьРукопожатие keeps them apart.
Разбор РазборИз(const json &ответ) {
  return Разбор{.Вывод = Текст(ответ, "verdict"),
                .НаСвязи = Логич(ответ, "online"),
                .РукопожатиеСек = Целое(ответ, "handshake_ago"),
                .ЕстьРукопожатие = ЕстьЧисло(ответ, "handshake_ago"),
                .Трафик = Текст(ответ, "traffic"),
                .Состояние = Текст(ответ, "status")};
}

std::vector<trafik::День> ДниИз(const json &ответ) {
  std::vector<trafik::День> дни;
  for (const auto &о : Список(ответ, "days"))
    дни.push_back({.Дата = Текст(о, "den"), .Байт = Целое(о, "bytes")});
  return дни;
}

std::vector<Поручение> ПорученияИз(const json &ответ, std::vector<std::string> *отвергнутые) {
  std::vector<Поручение> поручения;
  for (const auto &о : Список(ответ, "komandy")) {
    const std::string что = Текст(о, "chto");
    // Dropped before the number is looked at, so a task without text is not reported as refused
    // either.
    if (что.empty()) continue;
    const auto номер = Номер(о, "id");
    if (!номер) {
      // On a const object operator[] needs the key to exist, hence contains first. An id of 7.5 is
      // reported as 7.5, a text id with its quotes.
      if (отвергнутые) отвергнутые->push_back(о.contains("id") ? о["id"].dump() : std::string());
      continue;
    }
    поручения.push_back({.Номер = *номер, .Что = что, .Параметр = Текст(о, "parametr")});
  }
  return поручения;
}

std::string Короче(const std::string &ключ) {
  return osnova::ДлинаВСимволах(ключ) > 12 ? osnova::ПервыеСимволы(ключ, 12) + "…" : ключ;
}

} // namespace otvety
