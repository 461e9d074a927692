#include "kanal/kanal.h"

#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "osnova/format.h"

namespace kanal {

const osnova::Ошибка КонецПотока = osnova::Ошибка::Особая("канал закрыт до конца сообщения");
const osnova::Ошибка ЧужойПользователь = osnova::Ошибка::Особая(
    "помощник служит только пользователю, который его установил, и администраторам");

namespace {

using json = nlohmann::json;
// Key order is part of the format.
using ojson = nlohmann::ordered_json;

std::string вТекст(const ojson &j) {
  // Replacing bad UTF-8 instead of throwing: a message must never take the process down.
  return j.dump(-1, ' ', false, ojson::error_handler_t::replace);
}

// Malformed JSON reads as a discarded value, never as an exception.
json изТекста(std::string_view тело) {
  return json::parse(тело.begin(), тело.end(), nullptr, false);
}

// JSON null carries no value: the field stays as it is, like a missing key.
bool строка(const json &з, std::string &куда) {
  if (з.is_null()) return true;
  if (!з.is_string()) return false;
  куда = з.get<std::string>();
  return true;
}

// Only a whole number that fits; a fraction or text is the wrong type.
bool целое(const json &з, std::int64_t &куда) {
  if (з.is_null()) return true;
  if (з.is_number_unsigned()) {
    const auto u = з.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return false;
    куда = static_cast<std::int64_t>(u);
    return true;
  }
  if (!з.is_number_integer()) return false;
  куда = з.get<std::int64_t>();
  return true;
}

std::optional<osnova::Ошибка> проверить(const Запрос &з) {
  if (з.В != Версия) return osnova::ОшибкаФ("версия запроса %d не поддерживается", з.В);
  if (!ВернаяМетка(з.Метка)) return osnova::Ошибка("метка запроса неверна");
  if (з.Действие == Опустить) {
    if (!з.Конфиг.empty()) return osnova::Ошибка("настройка при опускании не нужна");
    return std::nullopt;
  }
  if (з.Действие == Поднять) {
    if (з.Конфиг.empty()) return osnova::Ошибка("настройка не передана");
    return std::nullopt;
  }
  return osnova::Ошибка("неизвестное задание");
}

// The tree's own copy of the configuration, wiped before the tree goes.
template <class Дерево> void стеретьНастройку(Дерево &j) {
  if (const auto к = j.find("konfig"); к != j.end() && к->is_string())
    osnova::Стереть(к->template get_ref<std::string &>());
}

osnova::Готово читатьРовно(const Читатель &читать, char *куда, std::size_t n) {
  for (std::size_t есть = 0; есть < n;) {
    auto к = читать(куда + есть, n - есть);
    if (!к) return osnova::Сбой(std::move(к).error());
    // Without this a closed stream would be read forever.
    if (*к == 0) return osnova::Сбой(КонецПотока);
    есть += *к;
  }
  return {};
}

} // namespace

osnova::Тайна Тело(const Запрос &з) {
  ojson j;
  j["v"] = з.В;
  j["deystvie"] = з.Действие;
  j["metka"] = з.Метка;
  if (!з.Конфиг.empty()) j["konfig"] = static_cast<const std::string &>(з.Конфиг);
  osnova::Тайна тело = вТекст(j);
  стеретьНастройку(j);
  return тело;
}

std::string Тело(const Ответ &о) {
  ojson j;
  j["metka"] = о.Метка;
  j["oshibka"] = о.Ошибка;
  return вТекст(j);
}

osnova::Готово ЗаписатьТело(const Писатель &писать, std::string_view тело) {
  if (тело.size() > НаибольшееТело)
    return osnova::СбойФ("сообщение больше %d КБ", НаибольшееТело / 1024);
  // The reader refuses an empty frame; better not to send one.
  if (тело.empty()) return osnova::Сбой("длина сообщения недопустима");
  const auto n = static_cast<std::uint32_t>(тело.size());
  const char заголовок[4] = {static_cast<char>(n & 0xFF), static_cast<char>(n >> 8 & 0xFF),
                             static_cast<char>(n >> 16 & 0xFF), static_cast<char>(n >> 24 & 0xFF)};
  if (auto г = писать(заголовок, sizeof заголовок); !г) return г;
  return писать(тело.data(), тело.size());
}

osnova::Готово Записать(const Писатель &писать, const Запрос &з) {
  return ЗаписатьТело(писать, Тело(з));
}

osnova::Готово Записать(const Писатель &писать, const Ответ &о) {
  return ЗаписатьТело(писать, Тело(о));
}

osnova::Итог<std::string> Прочитать(const Читатель &читать) {
  unsigned char заголовок[4];
  if (auto г = читатьРовно(читать, reinterpret_cast<char *>(заголовок), sizeof заголовок); !г)
    return osnova::Сбой(std::move(г).error());
  const std::uint32_t n = заголовок[0] | заголовок[1] << 8 | заголовок[2] << 16 |
                          static_cast<std::uint32_t>(заголовок[3]) << 24;
  // Checked before the allocation: a hostile length costs nothing.
  if (n == 0 || n > НаибольшееТело) return osnova::Сбой("длина сообщения недопустима");
  std::string тело(n, '\0');
  if (auto г = читатьРовно(читать, тело.data(), n); !г) return osnova::Сбой(std::move(г).error());
  return тело;
}

bool ВернаяМетка(std::string_view метка) {
  if (метка.empty() || метка.size() > 64) return false;
  return std::all_of(метка.begin(), метка.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
  });
}

Разбор Разобрать(std::string_view тело) {
  Разбор р;
  json j = изТекста(тело);
  if (j.is_discarded() || !j.is_object()) {
    р.ошибка = osnova::Ошибка("запрос не разобран");
    return р;
  }
  // Every field of the right type is kept even when another is wrong, so that
  // the refusal can still carry the label.
  bool верно = true;
  for (const auto &[ключ, з] : j.items()) {
    if (ключ == "v")
      верно = целое(з, р.запрос.В) && верно;
    else if (ключ == "deystvie")
      верно = строка(з, р.запрос.Действие) && верно;
    else if (ключ == "metka")
      верно = строка(з, р.запрос.Метка) && верно;
    else if (ключ == "konfig")
      верно = строка(з, р.запрос.Конфиг) && верно;
  }
  стеретьНастройку(j);
  if (!верно)
    р.ошибка = osnova::Ошибка("запрос не разобран");
  else
    р.ошибка = проверить(р.запрос);
  return р;
}

std::optional<osnova::Ошибка> Допуск(const std::vector<Собеседник> &кто,
                                     std::string_view владелец) {
  if (кто.empty()) return ЧужойПользователь;
  for (const auto &с : кто) {
    // An empty owner never matches an empty or unreadable user.
    const bool свой = !с.Sid.empty() && (с.Sid == владелец || с.Sid == "S-1-5-18");
    if (!свой && !с.Администратор) return ЧужойПользователь;
  }
  return std::nullopt;
}

osnova::Итог<Ответ> РазобратьОтвет(std::string_view тело) {
  const json j = изТекста(тело);
  Ответ о;
  bool верно = !j.is_discarded() && j.is_object();
  if (верно) {
    for (const auto &[ключ, з] : j.items()) {
      if (ключ == "metka")
        верно = строка(з, о.Метка) && верно;
      else if (ключ == "oshibka")
        верно = строка(з, о.Ошибка) && верно;
    }
  }
  if (!верно) return osnova::Сбой("ответ помощника не разобран");
  return о;
}

} // namespace kanal
