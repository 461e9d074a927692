// The support report, the one-line status and the journal upload.
#pragma once

#include <string>

#include "obshchee.h"

// The report as text; never fails: a source that cannot be read says so in its line.
std::string собратьОтчёт();
// Prints the report; with отправить also sends it to the service.
void команда_диагностика(bool отправить);
// "v7.4 · подключено · услуга №5 · срок 2026-12-31", for the server's task.
std::string краткаяДиагностика();
// The journal's tail, scrubbed, to the service (POST /v1/zhurnal).
Готово отправитьЖурнал(const std::string &повод);
