// The rollback guard's decision: after an update the new version must report
// itself alive within 15 minutes, or the old files come back (twice at most).
#pragma once

#include <chrono>
#include <cstdint>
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

enum class Решение : int { Ждать = 0, Поднялась = 1, Вернуть = 2, Нечего = 3 };

inline constexpr std::chrono::minutes ожидание{15};
inline constexpr std::int64_t откатовНеБольше = 2;

// сейчас: time since the Unix epoch.
Решение Решить(const std::optional<Отметка> &отметка, bool естьПрежние,
               std::chrono::nanoseconds сейчас);
// The journal's words for the decision.
std::string Объяснить(Решение решение, const std::optional<Отметка> &отметка);

// The file's text, indented by two spaces.
std::string ВТекст(const Отметка &отметка);
// None when the text is not a mark (not JSON, not an object, a member of the
// wrong type); missing members read as empty.
std::optional<Отметка> ИзТекста(std::string_view текст);

} // namespace vozvrat
