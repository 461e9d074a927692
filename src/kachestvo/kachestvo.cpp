#include "kachestvo/kachestvo.h"

#include "osnova/format.h"

namespace kachestvo {

std::string Скорость(double x) {
  if (x >= 1024 * 1024) return osnova::Ф("%.1f МБ/с", x / 1024 / 1024);
  if (x >= 1024) return osnova::Ф("%.0f КБ/с", x / 1024);
  return osnova::Ф("%.0f Б/с", x);
}

} // namespace kachestvo
