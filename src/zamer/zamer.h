// The speed test's arithmetic and its upload body. Pure: the time comes as an
// argument, so the rules are tested without waiting.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zamer {

using Часы = std::chrono::steady_clock;
using Миг = Часы::time_point;

// The first 2 MiB of an upload are warm-up: not counted when later data came.
inline constexpr std::int64_t порогРазгона = 2 * 1024 * 1024;

// Megabits per second: bytes × 8 / seconds / 1,000,000; 0 when the duration
// or the byte count is below 1.
double Мбит(std::int64_t байт, std::chrono::nanoseconds за);

// The upload size in MiB for a measured download speed: a quarter of what the
// download moves in 5 seconds, from 1 to 24; 24 when the download was not measured.
std::int64_t РазмерОтдачи(double приёмМбит);

// The download's reading: the first 0.7 s after the head are warm-up, not
// counted when later data came; reading stops after 5.7 s.
inline constexpr std::chrono::milliseconds разгонПриёма{700}, конецПриёма{5700};
struct Чтение {
  Миг t0{};          // when the head had arrived
  Миг началоСчёта{}; // the first read after the warm-up
  bool счётПошёл = false;
  std::int64_t всего = 0;     // every byte read
  std::int64_t засчитано = 0; // bytes after началоСчёта

  // Counts one read that returned n bytes; false when reading should stop.
  bool Учесть(std::int64_t n, Миг сейчас);
  // After the warm-up when later data came, else all bytes over the whole time.
  double Скорость(Миг сейчас) const;
};

// The upload body, made on the fly in the buffers the HTTP client hands over.
struct Поток {
  std::int64_t осталось = 0;         // bytes still to produce
  std::int64_t порог = порогРазгона; // warm-up threshold
  std::int64_t Отправлено = 0;       // bytes produced so far
  Миг началоСчёта{};                 // zero until the threshold was passed
  std::int64_t послеРазгона = 0;     // bytes produced after началоСчёта
  Миг начало{};                      // when the stream was made

  // Fills the buffer's first n bytes with 0, 1 … 255, 0, 1 … (from 0 on every
  // read) and returns n; 0 at the end of the stream.
  std::size_t Read(std::span<unsigned char> буфер, Миг сейчас);
  // The rate of what was produced: after the warm-up when there was more.
  double Скорость(Миг сейчас) const;
};

Поток НовыйПоток(std::int64_t размер, Миг сейчас);

// The outcome of a whole test; 0 in a field that was not measured.
struct Скорость {
  std::chrono::nanoseconds Отклик{0};
  double Приём = 0; // Mbit/s
  double Отдача = 0;

  // "Приём 96 Мбит/с · отдача 40 Мбит/с · отклик 48 мс", or "Замер не удался".
  std::string Строкой() const;
};

} // namespace zamer
