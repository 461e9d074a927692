// Self-update: the offer, the download of every offered file beside the
// program, their checks, and the replacement of all of them together while
// the program runs (the old files stay as ".старый" for the rollback guard).
#pragma once

#include <cstdint>
#include <string>

#include "obnova/obnova.h"
#include "otkat.h"
#include "obnova/proverka.h"
#include "obshchee.h"

// The suffix of a download waiting to be put in place (a file moved aside
// gets суффиксСтарого, otkat.h).
inline constexpr char суффиксНового[] = ".новый";
// Any one release file above this is refused while it downloads: an endless
// or oversized body cannot fill the disk.
inline constexpr std::int64_t пределФайлаОбновления = 256ll << 20;

// GET /v1/pc-version, decoded.
Итог<obnova::Ответ> узнатьОбновление();

// The whole update; молча: started by the program itself (window, background
// checks, the service's prompt), not by the user's command or menu click.
void команда_обновить(bool молча);

// The same with the program's directory, its version and the checks given
// (tests use another directory and key). Restarts nothing.
struct ИтогОбновления {
  bool поставлено = false;
  std::string версия; // offered
};
ИтогОбновления обновитьВ(const std::string &каталог, const std::string &своя, bool молча,
                         const obnova::Проверки &проверки);
// The program's own pair of checks with the built-in release key.
const obnova::Проверки &своиПроверки();

// Downloads адрес into куда; the digest as 64 lower-case hex digits.
Итог<std::string> скачать(const std::string &адрес, const std::string &куда);
void неСкачалось(const std::string &имя, const Ошибка &ошибка, bool молча);
// Moves цель aside as цель.старый and новый into its place; on failure цель
// is put back.
Готово заменить(const std::string &новый, const std::string &цель);

// What the window's update button shows: a run in progress, the newer
// version the last check found (empty: none), and how the last run ended.
struct СостояниеОбновления {
  bool идёт = false;
  std::string предложена;
  std::string итог;
};
СостояниеОбновления состояниеОбновления();
void запомнитьПредложение(const std::string &версия);
