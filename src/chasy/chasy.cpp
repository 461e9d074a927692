/*
 * Turns real time into a clock that runs faster by a constant factor. Задать fixes the factor and
 * the starting points, and the readings stretch the time passed since them, while sleeps shrink by
 * the same factor. With a factor of 1 real time passes through unchanged.
 */
#include "chasy/chasy.h"

#include <charconv>
#include <cmath>
#include <string>
#include <thread>

namespace chasy {

namespace {

using namespace std::chrono;

// Written once before any task starts, read only after.
double во_ = 1;
std::int64_t началоНс_ = 0;            // the epoch, in system_clock nanoseconds
steady_clock::time_point началоМонот_; // the same moment on the monotonic clock
system_clock::time_point началоСист_;

std::int64_t нс(system_clock::time_point т) {
  return duration_cast<nanoseconds>(т.time_since_epoch()).count();
}

} // namespace

std::int64_t Ускорить(std::int64_t реально, std::int64_t начало, double во) {
  if (во == 1) return реально;
  // With a start of 1000, a real moment of 1010 and a factor of 60 the result is 1600. Only the
  // difference goes through double: present-day Unix nanoseconds are too large for it to hold
  // exactly.
  return начало +
         static_cast<std::int64_t>(std::llround(static_cast<double>(реально - начало) * во));
}

std::optional<Ускорение> Разобрать(std::string_view текст) {
  Ускорение у;
  std::string_view множитель = текст, момент;
  if (const auto at = текст.find('@'); at != std::string_view::npos) {
    множитель = текст.substr(0, at);
    момент = текст.substr(at + 1);
    // "60@" is refused here, while a plain "60" leaves момент empty and the epoch at 0.
    if (момент.empty()) return std::nullopt;
  }
  // strtod would take leading blanks and signs: only digits and a point here.
  if (множитель.empty() || множитель.find_first_not_of("0123456789.") != std::string_view::npos)
    return std::nullopt;
  // strtod needs a terminating zero, which a string_view does not promise.
  const std::string м(множитель);
  char *конец = nullptr;
  у.во = std::strtod(м.c_str(), &конец);
  // The end check refuses texts such as "1.2.3", which pass the character filter but are read only
  // up to the second point.
  if (конец != м.c_str() + м.size() || !std::isfinite(у.во) || у.во < 1 || у.во > 10000)
    return std::nullopt;
  if (!момент.empty()) {
    const auto [p, ec] = std::from_chars(момент.data(), момент.data() + момент.size(), у.эпоха);
    // from_chars accepts a minus sign, hence the separate check; "1.5" fails because reading stops
    // at the point.
    if (ec != std::errc() || p != момент.data() + момент.size() || у.эпоха < 0) return std::nullopt;
  }
  return у;
}

void Задать(Ускорение у) {
  во_ = у.во;
  началоСист_ = system_clock::now();
  началоМонот_ = steady_clock::now();
  // An epoch of 0 means now, so "60@0" acts like "60".
  началоНс_ = у.эпоха > 0 ? у.эпоха * 1'000'000'000 : нс(началоСист_);
}

double Во() {
  return во_;
}

system_clock::time_point Сейчас() {
  const auto т = system_clock::now();
  if (во_ == 1) return т;
  return system_clock::time_point(
      duration_cast<system_clock::duration>(nanoseconds(Ускорить(нс(т), началоНс_, во_))));
}

std::int64_t СекундыUnix() {
  return duration_cast<seconds>(Сейчас().time_since_epoch()).count();
}

steady_clock::time_point Монотонно() {
  const auto т = steady_clock::now();
  if (во_ == 1) return т;
  const auto прошло = duration_cast<nanoseconds>(т - началоМонот_).count();
  return началоМонот_ + duration_cast<steady_clock::duration>(
                            nanoseconds(static_cast<std::int64_t>(std::llround(прошло * во_))));
}

nanoseconds Реально(nanoseconds сколько) {
  if (во_ == 1 || сколько <= nanoseconds::zero()) return сколько;
  // The inverse of the stretching in Монотонно: at a factor of 60, a 6-hour wait takes 6 real
  // minutes.
  return nanoseconds(static_cast<std::int64_t>(std::llround(сколько.count() / во_)));
}

void Спать(nanoseconds сколько) {
  std::this_thread::sleep_for(Реально(сколько));
}

} // namespace chasy
