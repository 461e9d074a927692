/*
 * Judges an update's mark and converts the mark and the rollback counts to and from JSON. The
 * decision only names what should happen and touches no files, and a separate function words it
 * for the journal. Text that cannot be read yields no mark or an empty count list, not an
 * exception.
 */
#include "vozvrat/vozvrat.h"

#include <nlohmann/json.hpp>

namespace vozvrat {

Решение Решить(const std::optional<Отметка> &отметка, const Обстановка &о) {
  if (!отметка || отметка->Поставлено == 0) return Решение::Нечего;
  // Ownership is tested before confirmation, so another version's mark is left alone even when it
  // is already confirmed.
  if (!о.своя.empty() && о.своя != отметка->Версия) return Решение::НеНаша;
  if (отметка->Подтверждено) return Решение::Поднялась;
  // With 0 or 1 rollbacks behind it another is possible; at 2, or without the old files, there is
  // nothing to return to.
  if (отметка->Откатов < откатовНеБольше && о.естьПрежние) {
    // A clock set back makes the difference negative, which means waiting. Without a network the
    // answer stays Ждать however long it has been.
    const auto прошло = о.сейчас - std::chrono::seconds(отметка->Поставлено);
    // More than 899.999999999 s: a whole 15 minutes counts as passed.
    return прошло >= ожидание && о.сетьБыла ? Решение::Вернуть : Решение::Ждать;
  }
  return Решение::Нечего;
}

bool ЖдётПередачи(const std::optional<Отметка> &отметка, std::string_view своя) {
  // A single rollback already rules the handover out, since by then the older version runs because
  // it was put back.
  return отметка && отметка->Поставлено != 0 && !отметка->Подтверждено && отметка->Откатов == 0 &&
         !своя.empty() && отметка->Прежняя == своя && отметка->Версия != своя;
}

bool СамаНеСтавится(const Откаты &откаты, std::string_view версия) {
  const auto it = откаты.find(std::string(версия));
  return it != откаты.end() && it->second > 0;
}

std::string ОткатыВТекст(const Откаты &откаты) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (const auto &[версия, сколько] : откаты) j[версия] = сколько;
  return j.dump(2);
}

Откаты ОткатыИзТекста(std::string_view текст) {
  const auto j = nlohmann::json::parse(текст, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return {};
  Откаты о;
  for (const auto &[версия, сколько] : j.items()) {
    // One bad value discards the whole list, including the entries already read. A number written
    // as 2.0 is not an integer here.
    if (!сколько.is_number_integer()) return {};
    о[версия] = сколько.get<std::int64_t>();
  }
  return о;
}

std::string Объяснить(Решение решение, const std::optional<Отметка> &отметка) {
  switch (решение) {
  case Решение::Ждать:
    return "жду доклада от новой версии";
  case Решение::НеНаша:
    return отметка ? "отметка версии " + отметка->Версия + " — не моя, не трогаю"
                   : "отметка не моя, не трогаю";
  case Решение::Поднялась:
    return отметка ? "версия " + отметка->Версия + " поднялась, прежнюю можно убрать"
                   : "версия поднялась";
  case Решение::Вернуть:
    return отметка ? "версия " + отметка->Версия +
                         " не подала признаков жизни за 15m0s — возвращаю " + отметка->Прежняя
                   : "новая версия не подала признаков жизни — возвращаю прежнюю";
  default:
    return "возвращаться не к чему";
  }
}

std::string ВТекст(const Отметка &о) {
  // The ordered type writes the members in the order set below, where the plain one would sort
  // them by name.
  nlohmann::ordered_json j;
  j["versiya"] = о.Версия;
  j["prezhnyaya"] = о.Прежняя;
  j["postavleno"] = о.Поставлено;
  j["podtverzhdeno"] = о.Подтверждено;
  j["otkatov"] = о.Откатов;
  return j.dump(2);
}

// Unknown members are ignored. An empty object still gives a mark, but its Поставлено is 0, which
// Решить answers with Нечего.
std::optional<Отметка> ИзТекста(std::string_view текст) {
  const auto j = nlohmann::json::parse(текст, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  Отметка о;
  for (const auto &[ключ, значение] : j.items()) {
    if (значение.is_null()) continue; // as absent
    if (ключ == "versiya" || ключ == "prezhnyaya") {
      if (!значение.is_string()) return std::nullopt;
      (ключ == "versiya" ? о.Версия : о.Прежняя) = значение.get<std::string>();
    } else if (ключ == "postavleno" || ключ == "otkatov") {
      if (!значение.is_number_integer()) return std::nullopt;
      (ключ == "postavleno" ? о.Поставлено : о.Откатов) = значение.get<std::int64_t>();
    } else if (ключ == "podtverzhdeno") {
      if (!значение.is_boolean()) return std::nullopt;
      о.Подтверждено = значение.get<bool>();
    }
  }
  return о;
}

} // namespace vozvrat
