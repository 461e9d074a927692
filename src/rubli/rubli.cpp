#include "rubli/rubli.h"

#include <cmath>
#include <limits>

namespace rubli {

namespace {
constexpr char НеразрывныйПробел[] = "\u00A0";
constexpr char Минус[] = "\u2212";
} // namespace

std::string Словами(double x) {
  // NaN would make the conversion below undefined; a broken amount shows as zero.
  const double r = std::isnan(x) ? 0.0 : std::round(x);
  const double модуль = std::fabs(r);
  // 2^64 and beyond do not fit; such amounts never come from the service, so saturate.
  const std::uint64_t n = модуль >= 18446744073709551616.0
                              ? std::numeric_limits<std::uint64_t>::max()
                              : static_cast<std::uint64_t>(модуль);
  std::string текст = r < 0 ? Минус : "";
  return текст + сРазрядами(n) + " руб.";
}

std::string сРазрядами(std::uint64_t n) {
  const std::string цифры = std::to_string(n);
  if (цифры.size() < 4) return цифры;
  std::string текст;
  for (size_t i = 0; i < цифры.size(); ++i) {
    if (i > 0 && (цифры.size() - i) % 3 == 0) текст += НеразрывныйПробел;
    текст += цифры[i];
  }
  return текст;
}

} // namespace rubli
