#include "win/ozhidanie.h"

#include <algorithm>
#include <thread>

namespace win {

bool ждатьПока(const std::function<bool()> &условие, std::chrono::milliseconds предел,
               std::chrono::milliseconds шаг) {
  using Часы = std::chrono::steady_clock;
  const Часы::time_point срок = Часы::now() + предел;
  for (;;) {
    if (условие()) return true;
    const Часы::time_point сейчас = Часы::now();
    if (сейчас >= срок) return false;
    // A full step after each question, however long the question took.
    const Часы::time_point следующий = std::min<Часы::time_point>(сейчас + шаг, срок);
    // Whole milliseconds, rounded up: a sleep may end early by a fraction.
    for (Часы::time_point т = Часы::now(); т < следующий; т = Часы::now())
      std::this_thread::sleep_for(std::chrono::ceil<std::chrono::milliseconds>(следующий - т));
    if (следующий == срок) return условие();
  }
}

} // namespace win
