// The client's journal, the crash guards of the tasks and the cloud buffer
// that every journal line is handed to.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "obshchee.h"
#include "win/ruchka.h"

// One journal line (time, two spaces, the message), also to standard error
// and into the cloud buffer.
void записатьВЖурнал(std::string сообщение);
template <class... A> void лог(std::string_view шаблон, const A &...арги) {
  записатьВЖурнал(Ф(шаблон, арги...));
}

std::string путьЖурнала();
// How the cloud copy is shipped; the entry point installs it before the
// journal starts, and the journal then ships through it every 8 seconds.
void поставитьОтправкуОблака(std::function<void()> отправить);
// What readies the shipping: when the entry point installs it, the journal's
// task runs it first, alongside the rest of the start, so that the upload at
// the end of a command finds the shipping ready.
void поставитьПодготовкуОблака(std::function<void()> подготовить);
// The journal's file. A user's run makes its directory and starts the file
// anew once it is over 2 MiB. An elevated run (the profile is the user's, and
// a link there leads anywhere) makes and deletes nothing: it only appends to a
// file that already stands at путь as itself (дописыватьКСвоему).
Итог<win::Файл> открытьФайлЖурнала(const std::string &путь, bool сПравами);
// Opens the journal and writes the start lines; once, from the entry point,
// after protsess::сПравами is known. Without its file the journal goes on to
// standard error and the cloud buffer.
void запуститьЖурнал(const Аргументы &аргументы);
std::string хвостЖурнала(int n);
// Asks the system to put the journal on disk.
void сброситьЖурнал();

// The value of the crash being handled; only inside a catch block.
std::string значениеСбоя();
// The crash guard: to be called from a catch (...) block of a task; journals
// the crash value and the stack of the throw.
void перехват(std::string_view метка);
// Runs fn under the crash guard.
void безопасно(std::string_view метка, const std::function<void()> &fn);
// Starts a detached background task under the crash guard; started from a
// prompt-free section, the task runs prompt-free too.
void вФонеЗадача(std::string метка, std::function<void()> fn);

// What a periodic work remembers of its failed passes, across passes.
struct СбоиПроходов {
  // The crash values journalled since the last pass that ended normally.
  std::vector<std::string> виденные;
  int подряд = 0;
};
// Runs one pass of a periodic work under the crash guard, so that a crash ends
// the pass and not the work. A crash is journalled with its stack the first
// time its value is seen since the last good pass; after that only counted.
// True when the pass ended normally.
bool пройти(std::string_view метка, СбоиПроходов &сбои, const std::function<void()> &fn);
// The process's periodic works share one schedule: between passes they all
// hold one waiting thread, and each pass runs on a thread that ends with it,
// through пройти. The first pass `первый` from now, then `период` after each
// pass's end; a wake brings an early pass `отсрочка` after it. Times are the
// program's clock.
void каждые(std::string метка, std::chrono::milliseconds первый, std::chrono::milliseconds период,
            std::function<void()> проход, std::chrono::milliseconds отсрочка = {});
// The work's early pass; false when no work has that label.
bool разбудитьРаботу(std::string_view метка);
// Journals a hardware fault or an uncaught exception, flushes and ends the
// process with a non-zero code.
void поставитьФильтрСбоев();
// What the process does on that way out, once, before the last flush (the
// tray starts its replacement there); it must not wait on anything.
void поставитьПередКончиной(void (*перед)(const std::string &причина));

// The cloud buffer: the newest 800 journal lines not yet shipped.
inline constexpr size_t облакоСтрокМакс = 800;
void вОблако(std::string строка);
// Takes the whole buffer, leaving it empty.
std::vector<std::string> забратьОблако();
// Consecutive lines of at most 3500 bytes (each counted with its newline).
std::vector<std::vector<std::string>> нарезать(const std::vector<std::string> &строки);
