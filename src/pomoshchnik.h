// The helper service "ZELKPomoshchnik": a LocalSystem service that raises and
// lowers the tunnel for the unprivileged client. Its directories, its body and
// actions, its installation, and the client's way to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "obshchee.h"

// ---- directories, under ProgramData\ZELK ----
std::string корневойКаталог();
std::string каталогПомощника(); // "sluzhba": the file channel's tasks
std::string каталогОтвета();    // "otvet": the file channel's answers
std::string каталогСвоего();    // "svoy": the configuration the service received
inline constexpr char sddlКорня[] = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
inline constexpr char sddlОтвета[] =
    "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
inline constexpr char sddlСвоего[] = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
// The installing user gets read, write, execute and delete on "sluzhba".
std::string sddlЗаданий(const std::string &sid);

// ---- the service body and its actions ----
// The command "служба-работать": runs the service until it is stopped.
void команда_служба_работать();
// "otvet" and "svoy": links removed, created, locked.
Готово подготовитьКаталогиСлужбы();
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

// ---- installation ----
void команда_служба_поставить();
void команда_служба_снять();
// Client side: one elevation prompt, then waits for the service to run.
Готово поставитьПомощника();
// Reinstalls a helper whose copy differs from this program, once per version.
void переставитьУстаревшегоПомощника();
bool помощникУстарел();
std::string путьСлужебнойКопии();
std::string путьОтказаОтПерестановки();
Готово скопироватьФайл(const std::string &откуда, const std::string &куда);
// The owner file "vladelec.sid": who may use the pipe.
std::string путьВладельца();
Готово записатьВладельца(const std::string &sid);
Итог<std::string> прочитатьВладельца();

// ---- the client's way to the helper ----
// The pipe first; the file channel of an older helper only when there is no pipe.
Готово черезПомощника(const std::string &действие, const std::string &путьКонфигурации);
Готово черезФайлы(const std::string &действие, const std::string &путьКонфигурации);
std::string путьЗадания();
std::string путьКонфига();
std::string путьОтвета();
std::string прежнийПутьОтвета();
struct ОтветФайлом {
  std::string метка, ошибка;
  std::int64_t время = 0;
};
// The answer carrying this label, from the current place or the older one.
std::optional<ОтветФайлом> прочитатьОтвет(const std::string &метка);
// A request label: Unix time in nanoseconds, "-", this process's id.
std::string новаяМетка();
