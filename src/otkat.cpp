#include "otkat.h"

#include <windows.h>

#include <ctime>

#include "store.h"
#include "telemetry.h"
#include "osnova/tekst.h"
#include "uvedomlenie.h"
#include "win/fayly.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

std::chrono::nanoseconds теперь() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
}

std::string каталогПрограммы() {
  const std::string свой = win::свойПуть();
  return свой.empty() ? std::string() : win::каталогПути(свой);
}

void удалитьОтметку() {
  (void)win::удалитьФайл(путьОтметки());
}

} // namespace

std::string путьОтметки() {
  return win::соединить(stateDir(), "obnovlenie.json");
}

std::optional<vozvrat::Отметка> прочитатьОтметку() {
  const auto текст = win::прочитатьФайл(путьОтметки());
  if (!текст) return std::nullopt;
  auto отметка = vozvrat::ИзТекста(*текст);
  if (!отметка) {
    лог("обновление: отметка испорчена — удаляю");
    удалитьОтметку();
  }
  return отметка;
}

void записатьОтметку(const vozvrat::Отметка &отметка) {
  // A new file moved over the old one: a reader sees one mark or the other,
  // and a failed write leaves the old one.
  if (auto к = win::создатьКаталоги(stateDir()); !к) {
    лог("обновление: отметку не записать: %v", к.error());
    return;
  }
  if (auto з = win::заменитьФайл(путьОтметки(), vozvrat::ВТекст(отметка)); !з)
    лог("обновление: отметку не записать: %v", з.error());
}

void отметитьОбновление(const std::string &новая, const std::string &прежняя) {
  записатьОтметку({.Версия = новая,
                   .Прежняя = прежняя,
                   .Поставлено = static_cast<std::int64_t>(std::time(nullptr)),
                   .Подтверждено = false,
                   .Откатов = 0});
  лог("обновление: отметка поставлена, жду доклада от версии %s", новая);
}

void подтвердитьОбновление() {
  подтвердитьОбновлениеВ(каталогПрограммы());
}

void подтвердитьОбновлениеВ(const std::string &каталог) {
  auto отметка = прочитатьОтметку();
  if (!отметка || отметка->Подтверждено) return;
  отметка->Подтверждено = true;
  записатьОтметку(*отметка);
  лог("обновление: версия %s подтвердила, что поднялась", отметка->Версия);
  событие("info", "update_confirmed", "версия " + отметка->Версия + " поднялась", 0);
  if (!каталог.empty()) убратьПрежние(каталог);
  удалитьОтметку();
}

bool кончаетсяНаСтарый(std::string_view имя) {
  return имя.size() > 12 && osnova::КончаетсяНа(имя, суффиксСтарого);
}

void убратьПрежние(const std::string &каталог) {
  for (const auto &з : win::содержимоеКаталога(каталог))
    if (кончаетсяНаСтарый(з.имя)) (void)win::удалитьФайл(win::соединить(каталог, з.имя));
}

bool естьПрежние(const std::string &каталог) {
  for (const auto &з : win::содержимоеКаталога(каталог))
    if (кончаетсяНаСтарый(з.имя)) return true;
  return false;
}

int вернутьПрежние(const std::string &каталог) {
  int вернул = 0;
  for (const auto &з : win::содержимоеКаталога(каталог)) {
    if (!кончаетсяНаСтарый(з.имя)) continue;
    const std::string старый = win::соединить(каталог, з.имя);
    const std::string цель =
        старый.substr(0, старый.size() - std::string_view(суффиксСтарого).size());
    const std::string имя = з.имя.substr(0, з.имя.size() - std::string_view(суффиксСтарого).size());
    if (!win::удалитьФайл(цель) && win::естьПуть(цель)) {
      лог("возврат: %s занят, попробую позже", имя);
      continue;
    }
    if (!MoveFileExW(win::шир(старый).c_str(), win::шир(цель).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      лог("возврат: НЕ УДАЛОСЬ вернуть %s: %v", имя, win::системная());
      continue;
    }
    лог("возврат: %s возвращён к прежней версии", имя);
    ++вернул;
  }
  return вернул;
}

void проверитьВозвратВ(const std::string &каталог, std::chrono::nanoseconds сейчас,
                       const std::function<void()> &перезапуск) {
  auto отметка = прочитатьОтметку();
  if (!отметка || каталог.empty()) return;
  const auto решение = vozvrat::Решить(отметка, естьПрежние(каталог), сейчас);
  switch (решение) {
  case vozvrat::Решение::Ждать:
    return;
  case vozvrat::Решение::Поднялась:
    подтвердитьОбновлениеВ(каталог);
    return;
  case vozvrat::Решение::Вернуть: {
    лог("возврат: %s", vozvrat::Объяснить(решение, отметка));
    if (вернутьПрежние(каталог) == 0) return;
    отметка->Откатов += 1;
    отметка->Поставлено = std::chrono::duration_cast<std::chrono::seconds>(сейчас).count();
    записатьОтметку(*отметка);
    событие("error", "update_rollback",
            "версия " + отметка->Версия + " не ожила, вернул " + отметка->Прежняя, 0);
    уведомить("ZELK: вернул прежнюю версию",
              "Новая версия не запустилась, вернул прежнюю. Связь не потеряна.");
    if (перезапуск) перезапуск();
    return;
  }
  default:
    лог("возврат: %s", vozvrat::Объяснить(решение, отметка));
    if (!отметка->Подтверждено && отметка->Откатов > 1) {
      событие("error", "update_rollback_limit",
              "версия " + отметка->Версия + " не поднимается, прежняя тоже", 0);
      уведомить("ZELK: обновление не встало", "Программа не запускается ни в новой версии, ни в "
                                              "прежней. Напишите в поддержку — поможем.");
    }
    удалитьОтметку();
  }
}

void проверитьВозврат() {
  проверитьВозвратВ(каталогПрограммы(), теперь(), перезапуститьСебя);
}
