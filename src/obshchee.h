// What every file of the main module shares: the error type, the formatter
// and the process-wide values.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "osnova/format.h"
#include "osnova/oshibka.h"
#include "osnova/tekst.h"

using osnova::Готово;
using osnova::Итог;
using osnova::Ошибка;
using osnova::ОшибкаФ;
using osnova::Сбой;
using osnova::СбойФ;
using osnova::Ф;

// The program's own version ("7.4"), read from the program's data, where a
// release of another version carries its own; and the same with the
// platform, as events and the journal name it ("7.4-windows").
const std::string &версия();
const std::string &версияПлатформы();

using Аргументы = std::vector<std::string>;

// Process-wide values, shared between tasks.
namespace protsess {
// Set once when the tray role starts.
inline std::atomic<bool> режимЗначка{false};
// Set once at start when the command runs as LocalSystem or elevated (the
// service, its installation, the tunnel sub-commands).
inline std::atomic<bool> сПравами{false};
// Set once at start in the helper service's role, whose profile is the
// system's: no user can put a link there.
inline std::atomic<bool> службой{false};
// Above 0 while this task runs background work that must not raise a prompt or
// a window. Per task: a user's action running meanwhile keeps its prompts and
// its message boxes.
inline thread_local std::atomic<std::int32_t> безПодсказок{0};
// Set when background work needed the user's consent and did not ask: the
// status line says so until the user's own connect (or the tunnel is back).
inline std::atomic<bool> ждётСогласия{false};
// Set when the user has been told that the link is lost.
inline std::atomic<bool> связьПотеряна{false};
// The system DPI, 96 unless the system reports more.
inline std::atomic<unsigned> системныйDPI{96};
} // namespace protsess

// The crash of a task: thrown by fatal in the tray, caught by the task's guard.
struct Паника {
  std::string значение;
};
