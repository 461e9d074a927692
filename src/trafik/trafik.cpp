#include "trafik/trafik.h"

#include "osnova/format.h"

namespace trafik {

std::string Кратко(std::int64_t n) {
  constexpr std::int64_t КБ = 1024, МБ = КБ * 1024, ГБ = МБ * 1024;
  if (n < 1) return "0 Б";
  if (n < КБ) return osnova::Ф("%d Б", n);
  const double x = static_cast<double>(n);
  if (n < МБ) return osnova::Ф("%.1f КБ", x / КБ);
  if (n < ГБ) return osnova::Ф("%.1f МБ", x / МБ);
  // Gigabytes add up over a month; the second decimal keeps small changes visible.
  return osnova::Ф("%.2f ГБ", x / ГБ);
}

} // namespace trafik
