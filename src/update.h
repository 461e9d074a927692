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

// How an update run ended.
enum class Исход {
  Поставлено, // every file in place, the mark written
  Последняя,  // nothing newer to install
  Отказано,   // the offer or a file refused (signature, host, version, a rolled-back release)
  НеУдалось,  // no offer, a download or a replacement failed, or a run already going
};
struct [[nodiscard]] ИтогОбновления {
  Исход исход = Исход::НеУдалось;
  bool поставлено = false;
  std::string версия; // offered
  std::string текст;  // what the run said of its end
};

// Who asked for the run. молча: the program itself or the window's button,
// not the user's command or menu click. сама: the program on its own (the
// start-up pass, the background check, the service's prompt or task): a
// release rolled back on this computer is not installed again that way.
struct ПоводОбновления {
  bool молча = false;
  bool сама = false;
};

// The whole update. In the tray a run that put the files in place hands over
// to them, unless передать is off (a task pass first sends its results).
ИтогОбновления команда_обновить(ПоводОбновления повод, bool передать = true);
// The command line's run: its last line, and the exit status (1 when refused
// or failed).
void команда_обновить_из_консоли();

// The same with the program's directory, its version and the checks given
// (tests use another directory and key). Restarts nothing.
ИтогОбновления обновитьВ(const std::string &каталог, const std::string &своя, bool молча,
                         const obnova::Проверки &проверки, bool сама = false);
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
