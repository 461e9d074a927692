// Transfer rates as texts for the window and the tray, and the live line's
// judgement of the link: its quality word and the slow-link watch.
#pragma once

#include <cstdint>
#include <string>

namespace kachestvo {

// "512 Б/с", "300 КБ/с", "2.5 МБ/с", with binary units.
std::string Скорость(double байтВСекунду);

// The quality word for a response time in ms (−1: no answer) and a loss in percent.
std::string Оценка(std::int64_t откликМс, std::int64_t потери);
// A pass that counts as slow: response above 300 ms or loss above 10 %.
bool Плохо(std::int64_t откликМс, std::int64_t потери);

// Slow passes in a row, and whether the advice to pick another entry was
// given since the last reset.
struct Счётчик {
  int медленных = 0;
  bool посоветовано = false;

  // Counts one pass; true once when the third bad pass in a row comes and no
  // advice was given yet (it counts as given from then on).
  bool Учесть(bool плохо);
  void Сброс();
};

} // namespace kachestvo
