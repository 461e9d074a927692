// The service's answers read into the program's records. Reading never fails:
// a missing member or one of the wrong JSON type reads as empty text, 0, the
// stated default or an empty list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "trafik/trafik.h"

namespace otvety {

using json = nlohmann::json;

std::string Текст(const json &о, const char *ключ);
bool ЕстьЧисло(const json &о, const char *ключ);
double Число(const json &о, const char *ключ);
// A number as an integer, truncated toward zero (clamped at the 64-bit ends).
std::int64_t Целое(const json &о, const char *ключ);
// A number that is exactly an integer from 1 to 2^63−1; nothing for anything
// else (a fraction, a value out of that range or one a double cannot hold
// exactly, a number in text, a missing member).
std::optional<std::int64_t> Номер(const json &о, const char *ключ);
bool Логич(const json &о, const char *ключ, bool поУмолчанию = false);
// The elements that are JSON objects.
std::vector<json> Список(const json &о, const char *ключ);

struct Service {
  std::int64_t Usi = 0;
  std::string Name;
  std::string Label;
  std::string Status;
  std::string Expire;
  std::string Group;
  bool Connectable = false;
  std::string Entry;
  std::string Kind;
  std::string Устройство;
  bool Автопродление = true;
};

struct Binding {
  std::int64_t ServiceID = 0;
  std::string DeviceID;
  std::int64_t Generation = 0;
  std::string PublicKey;
  std::string Config;
};

struct Разбор {
  std::string Вывод;
  bool НаСвязи = false;
  std::int64_t РукопожатиеСек = 0;
  bool ЕстьРукопожатие = false;
  std::string Трафик;
  std::string Состояние;
};

struct Поручение {
  std::int64_t Номер = 0;
  std::string Что;
  std::string Параметр;
};

// The account as /v1/me tells it.
struct Учётка {
  std::vector<Service> услуги;
  std::string имя;
  std::int64_t номер = 0;
  double баланс = 0;
};

std::optional<Binding> bindingOf(const json &ответ);
Service УслугаИз(const json &о);
Учётка УчёткаИз(const json &ответ);
Разбор РазборИз(const json &ответ);
std::vector<trafik::День> ДниИз(const json &ответ);
// Tasks with a non-empty "chto" and a number that reads by Номер, in the
// list's order. A task whose number does not read is refused, never rounded
// or clamped onto another task's number: its "id" as sent (JSON text, "" when
// missing) goes into отвергнутые when given.
std::vector<Поручение> ПорученияИз(const json &ответ,
                                   std::vector<std::string> *отвергнутые = nullptr);
// A key as shown in messages: its first 12 characters and "…" when longer.
std::string Короче(const std::string &ключ);

} // namespace otvety
