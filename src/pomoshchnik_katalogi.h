// The helper's places under ProgramData\ZELK: its directories with their
// SDDL, and the owner file that names who may use the pipe.
#pragma once

#include <string>

#include "obshchee.h"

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

// The rights of an entry inside the root, by its path below it: those of the
// directory it lies in ("sluzhba", "otvet", "svoy", or the root itself); a
// file's grants pass nothing on.
std::string sddlВнутриКорня(const std::string &относительный, bool каталог,
                            const std::string &sidУстановщика);

// The owner file "vladelec.sid": who may use the pipe.
std::string путьВладельца();
Готово записатьВладельца(const std::string &sid);
Итог<std::string> прочитатьВладельца();
