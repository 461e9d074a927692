// The helper's named pipe: the client's exchange and the service's listener.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "obshchee.h"

inline constexpr wchar_t имяКанала[] = L"\\\\.\\pipe\\zelk-pomoshchnik";

// No pipe at all (helper missing, stopped or older): recognised by identity.
extern const Ошибка каналаНет;

// One request and its reply. конфиг is empty for "opustit".
Готово черезКанал(const std::string &действие, const std::string &конфиг);
// The pipe's server process is the running helper service.
Готово наДругомКонцеСлужба(HANDLE труба);
// The pipe's DACL: LocalSystem and Administrators full, the owner read/write.
std::string sddlКанала(const std::string &sid);
// Serves clients one at a time until остановка is set (checked between
// connections); returns at once when the pipe cannot be set up.
void слушатьКанал(const std::atomic<bool> &остановка);
void обслужить(HANDLE труба);
