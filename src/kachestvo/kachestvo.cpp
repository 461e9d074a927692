/*
 * Turns rates and link measurements into words, and counts slow passes so that advice is given
 * once.
 */
#include "kachestvo/kachestvo.h"

#include "osnova/format.h"

namespace kachestvo {

std::string Скорость(double x) {
  if (x >= 1024 * 1024) return osnova::Ф("%.1f МБ/с", x / 1024 / 1024);
  if (x >= 1024) return osnova::Ф("%.0f КБ/с", x / 1024);
  return osnova::Ф("%.0f Б/с", x);
}

std::string Оценка(std::int64_t е, std::int64_t потери) {
  // Checked first, because -1 would otherwise pass as a time below 80.
  if (е == -1) return "нет ответа";
  if (потери > 20) return "нестабильно";
  if (е < 80) return "отличное";
  if (е < 200) return "хорошее";
  if (е < 500) return "среднее";
  return "медленное";
}

bool Плохо(std::int64_t е, std::int64_t потери) {
  return е > 300 || потери > 10;
}

// A good pass clears the run but not посоветовано, so only Сброс allows advice again.
bool Счётчик::Учесть(bool плохо) {
  медленных = плохо ? медленных + 1 : 0;
  if (медленных < 3 || посоветовано) return false;
  посоветовано = true;
  return true;
}

void Счётчик::Сброс() {
  медленных = 0;
  посоветовано = false;
}

} // namespace kachestvo
