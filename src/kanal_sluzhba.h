// The service's end of the helper's pipe: a protected local pipe whose
// instances all live as long as the service, one bounded request per
// connection from a client the service serves, checked before anything is
// done, and its reply, also bounded.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "kanal/kanal.h"
#include "obshchee.h"

// The pipe's DACL: LocalSystem and Administrators full, the owner read/write.
std::string sddlКанала(const std::string &sid);
// What the service does with a request that passed every check.
using Исполнитель = std::function<Готово(const kanal::Запрос &)>;
// Who is on the client's end: the token the pipe captured when the client
// opened it, and the token of the process that opened it.
using Опознание = std::function<Итог<std::vector<kanal::Собеседник>>(HANDLE труба)>;
Итог<std::vector<kanal::Собеседник>> собеседникиКанала(HANDLE труба);
// Whom the service serves (kanal::Допуск) and how it learns who is there.
struct Охрана {
  std::string владелец;
  Опознание опознать = собеседникиКанала;
};
// Serves clients until остановка is set (checked between connections);
// returns at once when the pipe cannot be set up, and after the stop once
// every instance has had one more connection.
void слушатьКанал(const std::atomic<bool> &остановка, const Исполнитель &исполнить);
// Both instances are made before any client is served and are reused
// connection after connection: the name is never free while the service
// runs, and no third instance fits.
inline constexpr DWORD экземпляровКанала = 2;
// How each pipe instance is created: local clients only, and the first one
// must be new (nobody else may own the name; the second cannot be new).
struct ПараметрыКанала {
  DWORD открытие, режим, экземпляров, вывод, ввод;
};
ПараметрыКанала параметрыКанала(bool первый);
// A client gets this long to send its request, and again to take its reply.
inline constexpr std::chrono::seconds срокКлиента{10};
// One connected client: its request read, its identity checked, the request
// checked, carried out, answered, and the answer waited for until the client
// has read it. Returns when the client may be disconnected.
void обслужить(HANDLE труба, const Исполнитель &исполнить, const Охрана &охрана);
