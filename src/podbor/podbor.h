// Entry picking and the slow-link rules: pure functions of measured response times.
#pragma once

#include <cstdint>

namespace podbor {

// The response time above which the link counts as slow, in whole milliseconds.
inline constexpr std::int64_t порогМедленной = 300;

// A response time (ms, −1 when no answer came) that counts as slow.
bool Медленно(std::int64_t мс);
// Whether to advise entry picking: after three slow passes in a row, once per slow spell.
bool ОМедленной(int медленныхПодряд, bool ужеСоветовали);

} // namespace podbor
