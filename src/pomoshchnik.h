// The helper service "ZELKPomoshchnik": a LocalSystem service that raises and
// lowers the tunnel for the unprivileged client. Its body under the service
// manager and its two actions.
#pragma once

#include <chrono>
#include <string_view>

#include "kanal/kanal.h"
#include "obshchee.h"

// The command "служба-работать": runs the service until it is stopped.
void команда_служба_работать();
// "otvet" and "svoy": made with their rights, or an existing one checked and
// locked through its handle (a link in its place deleted and made anew).
Готово подготовитьКаталогиСлужбы();
// At the service's start: the file channel's leftovers "zadanie.json" and
// "zelk.conf" in "sluzhba", deleted through handles that hold them and
// nothing else; none when "sluzhba" itself is a link (said in the journal).
void убратьОстаткиКанала();
// "svoy\zelk.conf": the configuration the service received.
std::string путьСвоейНастройки();
// The helper's copy of the configuration lives as long as the tunnel service
// made from it, for WireGuard reads it at every start of that service. With no
// such service it is only a private key lying about (a raise that failed, or
// one cut short by the end of the helper): then it goes. Run at the service's
// start and after a raise that failed.
void убратьСвоюНастройкуБезТуннеля();
// "podnyat": the configuration checked, written to "svoy\zelk.conf", the
// tunnel service replaced and waited for.
Готово поднятьНастройкой(std::string_view конфиг);
// "opustit": a tunnel that does not exist counts as lowered.
Готово службаОпустить();
Готово дождатьсяТуннеля(std::chrono::milliseconds предел);
// A request of the pipe that passed its checks: "opustit" lowers, "podnyat"
// raises with the request's configuration.
Готово исполнитьЗадание(const kanal::Запрос &з);
