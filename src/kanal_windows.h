// The helper's named pipe: the client's exchange and the service's listener.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "kanal/kanal.h"
#include "obshchee.h"
#include "win/ruchka.h"

inline constexpr wchar_t имяКанала[] = L"\\\\.\\pipe\\zelk-pomoshchnik";

// No pipe at all (helper missing, stopped or older): recognised by identity.
extern const Ошибка каналаНет;

// The pipe has one instance, and the service gives a client that says nothing
// 10 seconds: a busy pipe is waited for this long before the helper counts as
// unavailable, so that one silent client does not send a connect round the
// helper (to a consent prompt).
inline constexpr std::chrono::seconds ожиданиеЗанятогоКанала{15};

// A request label: Unix time in nanoseconds, "-", this process's id.
std::string новаяМетка();

// One request and its reply. конфиг is empty for "opustit".
Готово черезКанал(const std::string &действие, const std::string &конфиг);
// The client's end of the pipe, the busy pipe waited for up to ожидание;
// "канала помощника нет" when there is no pipe at all.
Итог<win::Файл> открытьКанал(std::chrono::milliseconds ожидание);
// The exchange on a pipe already checked: the request out, the reply in, both
// within 25 seconds.
Готово обменяться(HANDLE труба, const std::string &действие, const std::string &конфиг);
// The pipe's server process is the running helper service.
Готово наДругомКонцеСлужба(HANDLE труба);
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
// One connected client: its request read, checked, carried out and answered.
void обслужить(HANDLE труба, const Исполнитель &исполнить);
