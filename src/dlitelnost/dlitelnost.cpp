/*
 * Puts durations and ages into short Russian text, rounding down to whole units.
 */
#include "dlitelnost/dlitelnost.h"

#include "osnova/format.h"

namespace dlitelnost {

std::string Словами(std::chrono::nanoseconds d) {
  using namespace std::chrono;
  if (d < nanoseconds::zero()) d = nanoseconds::zero();
  // duration_cast truncates: 59.9 s is still 59 с.
  const std::int64_t с = duration_cast<seconds>(d).count();
  const std::int64_t мин = с / 60, ч = с / 3600;
  if (с < 60) return osnova::Ф("%d с", с);
  if (ч < 1) return osnova::Ф("%d мин", мин);
  // 5430 s gives "1:30": the minutes left over after whole hours.
  if (ч < 24) return osnova::Ф("%d:%02d", ч, мин % 60);
  // 93600 s is 26 hours, shown as "1 д 2 ч".
  return osnova::Ф("%d д %d ч", ч / 24, ч % 24);
}

std::string давно(std::int64_t s) {
  if (s < 60) return osnova::Ф("%d с назад", s);
  if (s < 3600) return osnova::Ф("%d мин назад", s / 60);
  // Days must be tested before the hours line, which takes whatever is left.
  if (s >= 86400) return osnova::Ф("%d дн назад", s / 86400);
  return osnova::Ф("%d ч назад", s / 3600);
}

} // namespace dlitelnost
