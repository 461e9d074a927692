#include "srok/srok.h"

#include <chrono>
#include <optional>

namespace srok {

namespace {

std::optional<unsigned> цифры(std::string_view s) {
  unsigned v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  return v;
}

// Exactly YYYY-MM-DD with two-digit month and day, and a day that exists in that month.
std::optional<std::chrono::sys_days> дата(std::string_view s) {
  if (s[4] != '-' || s[7] != '-') return std::nullopt;
  const auto г = цифры(s.substr(0, 4)), м = цифры(s.substr(5, 2)), д = цифры(s.substr(8, 2));
  if (!г || !м || !д) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year(static_cast<int>(*г)),
                                        std::chrono::month(*м), std::chrono::day(*д)};
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days(ymd);
}

std::int64_t делениеВниз(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The day number (days since 1970-01-01) of the local date at that moment. The offset
// is added to the remainder, not to the seconds, so that an extreme moment cannot
// overflow.
std::int64_t деньМомента(Момент м) {
  constexpr std::int64_t сутки = 86400;
  std::int64_t день = м.секунды / сутки, остаток = м.секунды % сутки;
  if (остаток < 0) остаток += сутки, --день;
  return день + делениеВниз(остаток + м.смещение, сутки);
}

} // namespace

Остаток ДнейДо(std::string_view текст, Момент сейчас) {
  // Ten bytes hold the date; a text with fewer than ten characters has fewer than ten
  // bytes or a non-digit among them, so counting bytes gives the same answer.
  if (текст.size() < 10) return {0, false};
  const auto день = дата(текст.substr(0, 10));
  if (!день) return {0, false};
  // In one fixed zone both midnights are whole days apart.
  return {день->time_since_epoch().count() - деньМомента(сейчас), true};
}

} // namespace srok

namespace srok {

bool ПораПредупредить(std::string_view дата, Момент сейчас) {
  const Остаток о = ДнейДо(дата, сейчас);
  return о.прочитано && о.дней >= 0 && о.дней <= 3;
}

} // namespace srok
