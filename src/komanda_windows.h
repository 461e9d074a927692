// Starting outside programs: hidden, without a console window, by full path,
// with standard output and standard error caught together.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "obshchee.h"

// A prepared start of a program: its full path and its arguments.
struct Запуск {
  std::string программа;
  std::vector<std::string> аргументы;
  // Standard error goes nowhere: the caller reads standard output alone.
  bool безОшибок = false;
  // A program waited for that has not ended by then is ended, with all it
  // started: far beyond what sc, WireGuard or PowerShell take, but a hung one
  // must not hold the command (or the helper's one pipe) for ever.
  std::chrono::milliseconds предел = std::chrono::minutes(2);
};

// The exit status of a program ended at its deadline.
inline constexpr unsigned кодПросрочки = 0x5A1C;

struct РезультатЗапуска {
  // The exit status; 0 when the start was not waited for.
  std::uint32_t кодВыхода = 0;
  // Standard output and standard error together, as the program wrote them.
  std::string вывод;
};

// The output of a finished program and its failure (did not start, or ended
// with a non-zero status), both at once: a failed program may have printed why.
struct [[nodiscard]] ОбщийВывод {
  std::string вывод;
  std::optional<Ошибка> сбой;
};

Запуск команда(std::string программа, std::vector<std::string> аргументы);

// The full path of a system program (sc, ping, ipconfig, powershell, msiexec,
// rundll32 …) in the system directory: never found through the search path, so
// that a planted program of the same name cannot run in its place.
std::string системнаяПрограмма(std::string_view имя);

// Starts the program. Collecting the output implies waiting for the end.
// Fails when the program did not start or was ended at its deadline; the exit
// status is the caller's. A program waited for, and whatever it started, ends
// with its run and with this process, also when this process is killed; one
// not waited for outlives it, and leaves any job this process runs in.
Итог<РезультатЗапуска> выполнить(const Запуск &з, bool ждать, bool собратьВывод);
// Starts the program without waiting for it.
Готово запустить(const Запуск &з);
// The same, keeping the process's handle (as void *) to watch it.
Итог<std::shared_ptr<void>> запуститьИДержать(const Запуск &з);
// Runs the program to its end, collecting its output.
ОбщийВывод общийВывод(const Запуск &з);

// A failed program as the user reads it: its trimmed output, or why it
// failed when it printed nothing.
std::string текстВывода(const ОбщийВывод &о);

// The program's output as one tidy text, at most 400 characters.
std::string строкаКоманды(std::string программа, std::vector<std::string> аргументы);
