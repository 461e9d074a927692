// Starting outside programs: hidden, without a console window, by full path,
// with standard output and standard error caught together.
#pragma once

#include <cstdint>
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
};

struct РезультатЗапуска {
  // The exit status; 0 when the start was not waited for.
  std::uint32_t кодВыхода = 0;
  // Standard output and standard error together, as the program wrote them.
  std::string вывод;
};

// The output of a finished program and its failure (did not start, or ended
// with a non-zero status), both at once: a failed program may have printed why.
struct ОбщийВывод {
  std::string вывод;
  std::optional<Ошибка> сбой;
};

Запуск команда(std::string программа, std::vector<std::string> аргументы);

// The full path of a system program (sc, ping, ipconfig, powershell, msiexec,
// rundll32 …) in the system directory: never found through the search path, so
// that a planted program of the same name cannot run in its place.
std::string системнаяПрограмма(std::string_view имя);

// The command line the program receives: each part quoted so that
// CommandLineToArgvW gives it back unchanged.
std::string строкаЗапуска(std::string_view программа, const std::vector<std::string> &аргументы);

// Starts the program. Collecting the output implies waiting for the end.
// Fails only when the program did not start; the exit status is the caller's.
// A program waited for is ended with this process, also when it is killed;
// one not waited for outlives it.
Итог<РезультатЗапуска> выполнить(const Запуск &з, bool ждать, bool собратьВывод);
// Starts the program without waiting for it.
Готово запустить(const Запуск &з);
// Runs the program to its end, collecting its output.
ОбщийВывод общийВывод(const Запуск &з);

// A failed program as the user reads it: its trimmed output, or why it
// failed when it printed nothing.
std::string текстВывода(const ОбщийВывод &о);

// The program's output as one tidy text, at most 400 characters.
std::string строкаКоманды(std::string программа, std::vector<std::string> аргументы);
