// What a command says and how it ends: standard output and error, the status
// line, and fatal. Low in the program: fatal's parts that live above it (the
// message box, the notification of a lost link, the cloud flush) are hooks
// the entry point installs at start.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "obshchee.h"

// Standard output and error, as UTF-8 bytes.
void вывести(std::string_view текст);
void вывестиОшибку(std::string_view текст);

// How the process ends (README lists them). A command line reads anything
// but Готово as "it did not do what was asked".
enum class Статус : int {
  Готово = 0,
  Провал = 1,      // the command failed and said why (fatal's line, or its own)
  НеТаВызвана = 2, // no such command: the usage was shown instead
  Сломалась = 70,  // the command broke off inside; the journal has the stack
};
// Raises the process's status: the gravest one set stays.
void поставитьСтатус(Статус с);
Статус статус();
// A failure a command reports as its last word: the line on standard output,
// and the process ends with Провал.
void вывестиПровал(std::string_view текст);

// A status line: one line on standard output (the tray also shows it in its
// status item once the tray exists).
void сообщить(const std::string &текст);
// Where the tray shows the status line; installed once its menu exists.
void поставитьСтрокуСостояния(std::function<void(const std::string &)> показать);

// Tray mode with the prompt-free counter above 0: failures must stay silent.
bool вФоне();

// What fatal does through the parts above it; a hook not installed is skipped.
struct ХукиФатальной {
  // The tray's failed action: a message box with the text.
  std::function<void(const std::string &)> показатьОшибку;
  // The tray's failed background work: the one notification of a lost link.
  std::function<void(const std::string &)> уведомитьОбОбрыве;
  // The command line's last act: the cloud copy of the journal shipped.
  std::function<void()> слитьЖурналВОблако;
};
// Installed once by the entry point, before any task starts.
void поставитьХукиФатальной(ХукиФатальной хуки);

// Ends the failed command: never returns to its caller. In the tray it ends
// only the current action or task (through its guard).
[[noreturn]] void fatal(std::string сообщение);
