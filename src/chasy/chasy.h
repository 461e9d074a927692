// The program's one clock. Every schedule (the watchdog's passes, the update
// checks and the rollback window, the task poll, statistics, the expiry
// warning, the tray's watcher and start-up delays) reads the time and sleeps
// through it. A dev build can run it faster by a factor, so that a day of the
// program's life passes in half an hour; production never does. Deadlines of
// outside programs and network limits stay in real time and never come here.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace chasy {

// How much faster than real time the clock runs, and from which moment (Unix
// seconds): every process given the same moment agrees on the wall time.
struct Ускорение {
  double во = 1;
  std::int64_t эпоха = 0;
};

// "60" or "60@1765000000"; none for anything else (a factor below 1 or above
// 10000, a moment that is no whole number of seconds).
std::optional<Ускорение> Разобрать(std::string_view текст);

// Once, at start, before any task runs. Without an epoch the clock speeds up
// from now.
void Задать(Ускорение у);
double Во();

// Wall time.
std::chrono::system_clock::time_point Сейчас();
std::int64_t СекундыUnix();
// Monotonic time, for intervals within the process.
std::chrono::steady_clock::time_point Монотонно();
// How long a wait of this much clock time lasts in real time.
std::chrono::nanoseconds Реально(std::chrono::nanoseconds сколько);
void Спать(std::chrono::nanoseconds сколько);

// The arithmetic itself, for the tests: a real moment seen through the clock.
std::int64_t Ускорить(std::int64_t реально, std::int64_t начало, double во);

} // namespace chasy
