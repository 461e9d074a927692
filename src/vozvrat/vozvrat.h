// The rollback guard's decision: after an update the new version must report
// itself alive within 15 minutes, or the old files come back. Only the new
// version itself decides: a process of any other version leaves the mark be.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vozvrat {

// The mark "obnovlenie.json" of the state directory.
struct Отметка {
  std::string Версия;          // installed by the update
  std::string Прежняя;         // replaced by it
  std::int64_t Поставлено = 0; // Unix seconds of the installation or of the last rollback
  bool Подтверждено = false;
  std::int64_t Откатов = 0;
};

// НеНаша: the mark is of another version than the one running; neither
// confirmed nor rolled back by this process.
enum class Решение : int { Ждать = 0, Поднялась = 1, Вернуть = 2, Нечего = 3, НеНаша = 4 };

inline constexpr std::chrono::minutes ожидание{15};
inline constexpr std::int64_t откатовНеБольше = 2;

// What the check knows besides the mark.
struct Обстановка {
  bool естьПрежние = false;
  std::chrono::nanoseconds сейчас{0}; // since the Unix epoch
  std::string своя;                   // the running version; empty: any
  // Some base of the service took a connection since the process started. A
  // version that never got one has had no chance to report: no network is
  // not its fault, and the 15 minutes do not run out without it.
  bool сетьБыла = true;
};
Решение Решить(const std::optional<Отметка> &отметка, const Обстановка &о);

// The running version is the one the update replaced, the update is not yet
// confirmed, and its files are in place: the process should hand over to them.
bool ЖдётПередачи(const std::optional<Отметка> &отметка, std::string_view своя);

// Versions rolled back on this computer, and how many times each ("otkaty.json").
using Откаты = std::map<std::string, std::int64_t>;
// A version rolled back once is not installed again by the program itself:
// only a person's command installs it (until the service offers a newer one).
bool СамаНеСтавится(const Откаты &откаты, std::string_view версия);
std::string ОткатыВТекст(const Откаты &откаты);
// Anything that is not an object of whole numbers reads as none.
Откаты ОткатыИзТекста(std::string_view текст);
// The journal's words for the decision.
std::string Объяснить(Решение решение, const std::optional<Отметка> &отметка);

// The file's text, indented by two spaces.
std::string ВТекст(const Отметка &отметка);
// None when the text is not a mark (not JSON, not an object, a member of the
// wrong type); missing members read as empty.
std::optional<Отметка> ИзТекста(std::string_view текст);

} // namespace vozvrat
