// The tray's background works: the services submenu and the balance, the
// expiry warning, the state watcher behind the status item and the tooltip,
// the first-latency probe and the route verdict; they also start the watchdog
// ("присмотр") and pass it the resumes from sleep.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "win/lotok.h"

void запуститьФоновыеРаботы(lotok::Пункт статус, lotok::Пункт услуги, lotok::Пункт баланс,
                            lotok::Пункт обновление);
void наполнитьУслуги(lotok::Пункт услуги, lotok::Пункт баланс);

struct Сведения {
  std::string вход;
  std::string оплаченоДо;
};
void запомнитьСведения(const std::string &вход, const std::string &оплаченоДо);
Сведения взятьСведения();

void предупредитьОСроке(const std::string &expire);
// Whole milliseconds of the first probe after the tunnel came up; 0 on failure.
std::int64_t мерятьОтклик();
// 0 no verdict, 1 through the service's exit, 2 past the tunnel.
int спроситьМаршрут();
