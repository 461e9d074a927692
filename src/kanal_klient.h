// The client's end of the helper's pipe: the pipe opened, its server checked
// to be the helper service before a configuration leaves, one request and its
// reply.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>

#include "obshchee.h"
#include "win/ruchka.h"

// No pipe at all (helper missing, stopped or older): recognised by identity.
extern const Ошибка каналаНет;

// A request label: Unix time in nanoseconds, "-", this process's id.
std::string новаяМетка();

// The pipe has one instance, and the service gives a client that says nothing
// 10 seconds: a busy pipe is waited for this long before the helper counts as
// unavailable, so that one silent client does not send a connect round the
// helper (to a consent prompt).
inline constexpr std::chrono::seconds ожиданиеЗанятогоКанала{15};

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
