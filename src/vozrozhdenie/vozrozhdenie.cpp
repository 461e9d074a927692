/*
 * Keeps the restart history as comma-separated text and decides on one more restart. The decision
 * returns the trimmed list with the new moment added, ready to be written out for the next copy.
 */
#include "vozrozhdenie/vozrozhdenie.h"

#include <charconv>

namespace vozrozhdenie {

std::vector<std::int64_t> Разобрать(std::string_view текст) {
  std::vector<std::int64_t> моменты;
  while (!текст.empty()) {
    const size_t запятая = текст.find(',');
    const std::string_view часть = текст.substr(0, запятая);
    std::int64_t м = 0;
    const auto [конец, ошибка] = std::from_chars(часть.data(), часть.data() + часть.size(), м);
    // A bad part is skipped alone: "100,x,200" gives 100 and 200.
    if (ошибка == std::errc{} && конец == часть.data() + часть.size() && м > 0)
      моменты.push_back(м);
    if (запятая == std::string_view::npos) break;
    текст.remove_prefix(запятая + 1);
  }
  return моменты;
}

std::string Записать(const std::vector<std::int64_t> &моменты) {
  std::string текст;
  for (const std::int64_t м : моменты) {
    if (!текст.empty()) текст += ',';
    текст += std::to_string(м);
  }
  return текст;
}

Решение Решить(const std::vector<std::int64_t> &прежние, std::int64_t сейчас) {
  Решение р;
  // A moment exactly 3600 seconds old no longer counts.
  for (const std::int64_t м : прежние)
    if (м > сейчас - час) р.моменты.push_back(м);
  р.можно = static_cast<int>(р.моменты.size()) < пределЗаЧас;
  if (р.можно) р.моменты.push_back(сейчас);
  return р;
}

} // namespace vozrozhdenie
