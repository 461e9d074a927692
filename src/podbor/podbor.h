// Entry picking and the slow-link rules: pure functions of measured response times.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace podbor {

// The response time above which the link counts as slow, in whole milliseconds.
inline constexpr std::int64_t порогМедленной = 300;

// A response time (ms, −1 when no answer came) that counts as slow.
bool Медленно(std::int64_t мс);
// Whether to advise entry picking: after three slow passes in a row, once per slow spell.
bool ОМедленной(int медленныхПодряд, bool ужеСоветовали);

// The median of the samples that answered (0 ms or more); for an even count
// the upper of the two middle values; −1 when fewer than three answered.
std::int64_t Середина(std::span<const std::int64_t> пробы);

// What a pick does with the new entry, and what it tells the user.
struct ИтогПодбора {
  bool вернуть = false;
  std::string сообщение;
};
// Before and after in ms (−1: not measured): the new entry stays unless it
// did not answer or is more than 25 % slower.
ИтогПодбора Решение(std::int64_t до, std::int64_t после);

} // namespace podbor
