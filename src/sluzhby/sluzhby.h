// Judging the answers of the service control tool ("sc query NAME") and of the
// programs that manage services, as Windows words them in English and Russian.
#pragma once

#include <string_view>

namespace sluzhby {

// What "sc query" says about a service. успех: the tool ran and ended with
// status 0; вывод: what it printed (console code page or UTF-8 alike).
enum class Состояние {
  Нет,        // failed, or error 1060: no such service
  НеЗапущена, // there, but not RUNNING (stopped, starting, stopping, paused)
  Работает,
};
Состояние ПоОтвету(bool успех, std::string_view вывод);

// The service runs: success and "RUNNING" in the answer.
bool Работает(bool успех, std::string_view вывод);
// The service is installed: success and no error 1060 in the answer.
bool Есть(bool успех, std::string_view вывод);

// The text speaks of missing rights: "denied", "отказано" or "администрат",
// whatever the letter case.
bool ПроПрава(std::string_view текст);

} // namespace sluzhby
