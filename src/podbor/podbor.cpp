/*
 * Judges measured response times without measuring anything itself. Середина condenses a series of
 * samples into one figure, and Решение compares two such figures, where −1 stands for no
 * measurement.
 */
#include "podbor/podbor.h"

#include <vector>

#include "osnova/format.h"

namespace podbor {

bool Медленно(std::int64_t мс) {
  return мс < 0 || мс > порогМедленной;
}

bool ОМедленной(int медленныхПодряд, bool ужеСоветовали) {
  return медленныхПодряд >= 3 && !ужеСоветовали;
}

std::int64_t Середина(std::span<const std::int64_t> пробы) {
  std::vector<std::int64_t> ответили;
  for (const std::int64_t п : пробы)
    if (п >= 0) ответили.push_back(п);
  if (ответили.size() < 3) return -1;
  // Five samples at most: insertion sort is all it takes.
  for (size_t i = 1; i < ответили.size(); ++i)
    for (size_t j = i; j > 0 && ответили[j - 1] > ответили[j]; --j)
      std::swap(ответили[j - 1], ответили[j]);
  // Samples 40, −1, 10, 30, 20 leave 10, 20, 30, 40 after sorting; index 2 gives 30.
  return ответили[ответили.size() / 2];
}

ИтогПодбора Решение(std::int64_t до, std::int64_t после) {
  using osnova::Ф;
  // Both −1 cases must go before the comparisons, which would take −1 for a very fast answer.
  if (до == -1) return {false, "Прежний отклик замерить не удалось, оставил новый вход."};
  if (после == -1) return {true, "На новом входе связь не отвечала — вернул прежний."};
  // From 100 ms, 125 ms still stays and 126 ms goes back.
  if (static_cast<double>(после) > static_cast<double>(до) * 1.25)
    return {true, Ф("Стало хуже: было %d мс, стало %d мс — вернул прежний вход.", до, после)};
  if (после < до) return {false, Ф("Готово: было %d мс, стало %d мс.", до, после)};
  return {false, Ф("Разница невелика: было %d мс, стало %d мс — оставил новый вход.", до, после)};
}

} // namespace podbor
