// The service's end of the helper's pipe: a protected pipe of one local
// instance, one bounded request per connection, checked before anything is
// done, and its reply, also bounded.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "kanal/kanal.h"
#include "obshchee.h"

// The pipe's DACL: LocalSystem and Administrators full, the owner read/write.
std::string sddlКанала(const std::string &sid);
// What the service does with a request that passed every check.
using Исполнитель = std::function<Готово(const kanal::Запрос &)>;
// Serves clients one at a time until остановка is set (checked between
// connections); returns at once when the pipe cannot be set up.
void слушатьКанал(const std::atomic<bool> &остановка, const Исполнитель &исполнить);
// How each pipe instance is created: one instance, local clients only, and on
// the first pass the name must be new (nobody else may own it).
struct ПараметрыКанала {
  DWORD открытие, режим, экземпляров, вывод, ввод;
};
ПараметрыКанала параметрыКанала(bool первый);
// A client gets this long to send its request, and again to take its reply.
inline constexpr std::chrono::seconds срокКлиента{10};
// One connected client: its request read, checked, carried out, answered,
// and the answer waited for until the client has read it. Returns when the
// client may be disconnected.
void обслужить(HANDLE труба, const Исполнитель &исполнить);
