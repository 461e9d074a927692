// A raise in progress, as other processes see it: a named mutex held from the
// preparation of "zelk.conf" (the completed configuration, private key and
// all) to the end of the raise. The system gives up the mutex of a holder that
// died, so a prepared file whose mutex can be taken belongs to no running
// raise: a killed or crashed one left it, and it goes.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>

#include "obshchee.h"
#include "win/ruchka.h"

// One name for the session: raises of all processes there take turns.
inline constexpr wchar_t имяЗамкаПодъёма[] = L"Local\\ZELK-podnyatie";

// Ownership of the mutex for the life of the value, released by the thread
// that took it. Empty when the mutex could not even be made (a stranger's
// object of that name): the raise then goes on unmarked.
class ЗамокПодъёма {
public:
  // Waits up to предел for a raise of another process or task to end.
  static Итог<ЗамокПодъёма> Взять(std::chrono::milliseconds предел);

  ЗамокПодъёма(ЗамокПодъёма &&) = default;
  ЗамокПодъёма &operator=(ЗамокПодъёма &&) = delete;
  ~ЗамокПодъёма();
  bool держит() const { return static_cast<bool>(мьютекс_); }

private:
  explicit ЗамокПодъёма(win::Ручка мьютекс) : мьютекс_(std::move(мьютекс)) {}
  win::Ручка мьютекс_;
};

// "zelk.conf" in the state directory.
std::string путьПодготовленной();
// Deletes the file (a link as itself, never its target; never a directory).
void удалитьПодготовленную(const std::string &путь);
// The prepared files (the state directory's and the copy handed to an older
// helper in its directory) removed when no raise holds the mutex. Never from
// inside a raise: the thread holding the mutex would take it again.
void убратьБрошеннуюНастройку();

// The prepared file an elevated "tunnel-install" was given, checked as the
// helper checks what it receives: the consent prompt names the program, never
// its arguments. It must be this user's "zelk.conf" in the state directory
// itself (no link, no second name of another file), and the configuration in
// it must pass the check. The file is held, others only reading, for as long
// as the returned handle lives, so that WireGuard reads what was checked.
Итог<win::Файл> взятьПодготовленную(const std::string &путь);
