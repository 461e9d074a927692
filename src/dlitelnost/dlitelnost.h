// Durations and ages in the short words of the tray and the status lines.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace dlitelnost {

// "59 с", "12 мин", "2:05" (hours:minutes), "1 д 1 ч"; a negative duration reads as 0 с.
std::string Словами(std::chrono::nanoseconds d);

// How long ago, from whole seconds: "5 с назад", "12 мин назад", "3 ч назад", "2 дн назад".
std::string давно(std::int64_t секунд);

} // namespace dlitelnost
