#include "otkat.h"

#include <windows.h>

#include <atomic>
#include <vector>

#include "api.h"
#include "chasy/chasy.h"
#include "komanda_windows.h"
#include "obnova/obnova.h"
#include "odin_ekzemplyar_windows.h"
#include "vozrozhdenie_windows.h"
#include "osnova/tekst.h"
#include "soobshcheniya/soobshcheniya.h"
#include "store.h"
#include "telemetry.h"
#include "uvedomlenie.h"
#include "win/fayly.h"
#include "win/obekty.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

std::chrono::nanoseconds теперь() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(chasy::Сейчас().time_since_epoch());
}

// The name this process was started under: a file moved aside during an
// update keeps running under its old name, which is where the new file lies.
const std::string &своёИмя() {
  static const std::string путь = win::свойПуть();
  return путь;
}

std::string каталогПрограммы() {
  return своёИмя().empty() ? std::string() : win::каталогПути(своёИмя());
}

void удалитьОтметку() {
  // A mark that stays is read as an unconfirmed update and only asks again.
  (void)win::удалитьФайл(путьОтметки());
}

std::string путьОткатов() {
  return win::соединить(stateDir(), "otkaty.json");
}

bool кончаетсяНа(std::string_view имя, std::string_view суффикс) {
  return имя.size() > суффикс.size() && osnova::КончаетсяНа(имя, суффикс);
}

// A rolled-back version is counted, so that the program does not install it
// again by itself; the second rollback of one version is the limit.
std::int64_t учестьОткат(const std::string &версия) {
  auto откаты = прочитатьОткаты();
  const std::int64_t сколько = ++откаты[версия];
  if (auto к = win::создатьКаталоги(stateDir()); !к)
    лог("возврат: откат не записан: %v", к.error());
  else if (auto з = win::заменитьФайл(путьОткатов(), vozvrat::ОткатыВТекст(откаты)); !з)
    лог("возврат: откат не записан: %v", з.error());
  return сколько;
}

// Restores the old files of the update the mark describes. True when every
// file is back: the mark goes and the rollback is counted; otherwise the
// next check tries again.
bool откатить(const std::string &каталог, const vozvrat::Отметка &отметка,
              const std::string &почему) {
  лог("возврат: %s", почему);
  const int вернул = вернутьПрежние(каталог);
  if (естьПрежние(каталог)) {
    лог("возврат: вернул %d, остальные — при следующей проверке", вернул);
    return false;
  }
  const std::int64_t раз = учестьОткат(отметка.Версия);
  удалитьОтметку();
  // Sent before anything restarts: a queued event would end with the process.
  событиеСразу("error", "update_rollback",
               "версия " + отметка.Версия + " не ожила, вернул " + отметка.Прежняя, 0);
  уведомить("ZELK: вернул прежнюю версию",
            "Новая версия не запустилась, вернул прежнюю. Связь не потеряна.");
  if (раз >= vozvrat::откатовНеБольше) {
    событиеСразу("error", "update_rollback_limit",
                 "версия " + отметка.Версия + " не поднимается, прежняя тоже", 0);
    уведомить("ZELK: обновление не встало", "Программа не запускается ни в новой версии, ни в "
                                            "прежней. Напишите в поддержку — поможем.");
  }
  return true;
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

vozvrat::Откаты прочитатьОткаты() {
  const auto текст = win::прочитатьФайл(путьОткатов());
  return текст ? vozvrat::ОткатыИзТекста(*текст) : vozvrat::Откаты{};
}

bool самаНеСтавится(std::string_view версия) {
  return vozvrat::СамаНеСтавится(прочитатьОткаты(), версия);
}

void отметитьОбновление(const std::string &новая, const std::string &прежняя) {
  записатьОтметку({.Версия = новая,
                   .Прежняя = прежняя,
                   .Поставлено = chasy::СекундыUnix(),
                   .Подтверждено = false,
                   .Откатов = 0});
  лог("обновление: отметка поставлена, жду доклада от версии %s", новая);
}

void подтвердитьОбновление() {
  подтвердитьОбновлениеВ(каталогПрограммы());
}

void подтвердитьОбновлениеВ(const std::string &каталог) {
  auto отметка = прочитатьОтметку();
  // Only the version the update installed reports for it.
  if (!отметка || отметка->Подтверждено || отметка->Версия != версия()) return;
  отметка->Подтверждено = true;
  записатьОтметку(*отметка);
  лог("обновление: версия %s подтвердила, что поднялась", отметка->Версия);
  событие("info", "update_confirmed", "версия " + отметка->Версия + " поднялась", 0);
  if (!каталог.empty()) убратьПрежние(каталог);
  удалитьОтметку();
}

Готово проверитьНовые(const std::string &каталог) {
  for (const char *имя : {"zelk.exe", "zelk-tray.exe"}) {
    const std::string путь = win::соединить(каталог, имя);
    Запуск з = команда(путь, {"install-msg", "done"});
    з.предел = std::chrono::seconds(30);
    const auto итог = выполнить(з, true, true);
    std::string как;
    if (!итог)
      как = итог.error().Текст();
    else if (итог->кодВыхода != 0)
      как = Ф("завершилась с кодом %d", итог->кодВыхода);
    else if (итог->вывод != soobshcheniya::Текст("done"))
      как = "ответила не то";
    if (как.empty()) continue;
    лог("обновление: %s не запускается: %s", имя, как);
    // An incomplete return keeps the mark, and the next check finishes it.
    if (const auto отметка = прочитатьОтметку())
      (void)откатить(
          каталог, *отметка,
          Ф("версия %s не запускается — возвращаю %s", отметка->Версия, отметка->Прежняя));
    return СбойФ("%s %s", имя, как);
  }
  return {};
}

std::string версияФайла(const std::string &путь) {
  // The block's mark, followed by the version's first digit; the mark also
  // lies in the program's data as a bare text, followed by nothing.
  constexpr std::string_view метка = "ZELK-VERSIYA:";
  constexpr std::size_t хвост = метка.size() + 18;
  const win::Ручка файл(CreateFileW(win::шир(путь).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!файл) return {};
  // Read a piece at a time: the program with its debug sections is tens of
  // megabytes, and a whole copy would stay in the tray's private memory.
  std::string окно;
  std::vector<char> кусок(1 << 20);
  for (;;) {
    const auto прочитано = win::прочитатьЧасть(файл.get(), кусок.data(), кусок.size());
    if (!прочитано) return {};
    const bool конец = *прочитано == 0;
    окно.append(кусок.data(), *прочитано);
    for (std::size_t где = окно.find(метка); где != std::string::npos;
         где = окно.find(метка, где + 1)) {
      std::size_t i = где + метка.size();
      // A mark at the piece's end is read again with the next piece.
      if (!конец && окно.size() - где < хвост) break;
      if (i >= окно.size() || окно[i] < '0' || окно[i] > '9') continue;
      std::string в;
      while (i < окно.size() && окно[i] != '\0' && в.size() < 18) в += окно[i++];
      return в;
    }
    if (конец) return {};
    if (окно.size() > хвост) окно.erase(0, окно.size() - хвост);
  }
}

bool кончаетсяНаСтарый(std::string_view имя) {
  return кончаетсяНа(имя, суффиксСтарого);
}

void убратьПрежние(const std::string &каталог) {
  for (const auto &з : win::содержимоеКаталога(каталог))
    if (кончаетсяНаСтарый(з.имя) || кончаетсяНа(з.имя, суффиксОтменённого))
      (void)win::удалитьФайл(win::соединить(каталог, з.имя)); // one still running goes next time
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
      // A running program cannot be deleted, but it can be renamed: moved
      // aside, it goes on running while its old file takes the name.
      if (!MoveFileExW(win::шир(цель).c_str(), win::шир(цель + суффиксОтменённого).c_str(),
                       MOVEFILE_REPLACE_EXISTING)) {
        лог("возврат: %s занят, попробую позже (%v)", имя, win::системная());
        continue;
      }
      лог("возврат: %s занят — отодвинул", имя);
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
                       const std::function<void()> &перезапуск,
                       const std::function<void()> &передать,
                       const std::function<void()> &спросить) {
  auto отметка = прочитатьОтметку();
  if (!отметка || каталог.empty()) return;
  const auto решить = [&] {
    return vozvrat::Решить(отметка, {.естьПрежние = естьПрежние(каталог),
                                     .сейчас = сейчас,
                                     .своя = версия(),
                                     .сетьБыла = базыПринималиСоединение()});
  };
  auto решение = решить();
  // Past the window with no answer yet: the service is asked now, once, so
  // that the verdict rests on a try of this very moment, not on whatever call
  // some work happened to make (a signed-out tray makes few).
  const bool позже = сейчас - std::chrono::seconds(отметка->Поставлено) >= vozvrat::ожидание;
  if (спросить && позже &&
      (решение == vozvrat::Решение::Ждать || решение == vozvrat::Решение::Вернуть)) {
    спросить();
    отметка = прочитатьОтметку();
    if (!отметка) return; // the answer confirmed the version
    решение = решить();
  }
  switch (решение) {
  case vozvrat::Решение::Ждать:
    return;
  case vozvrat::Решение::Поднялась:
    подтвердитьОбновлениеВ(каталог);
    return;
  case vozvrat::Решение::НеНаша: {
    if (vozvrat::ЖдётПередачи(отметка, версия())) {
      if (передать) передать();
      return;
    }
    // A mark older than this version is an update long superseded.
    const auto с = obnova::Сравнить(версия(), отметка->Версия);
    if (с.верно && с.знак > 0) {
      лог("возврат: %s — удаляю", vozvrat::Объяснить(решение, отметка));
      удалитьОтметку();
    }
    return;
  }
  case vozvrat::Решение::Вернуть:
    if (откатить(каталог, *отметка, vozvrat::Объяснить(решение, отметка)) && перезапуск)
      перезапуск();
    return;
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
  проверитьВозвратВ(каталогПрограммы(), теперь(), перезапуститьСебя,
                    protsess::режимЗначка
                        // Not handed over: this tray goes on, as it was.
                        ? std::function<void()>([] { (void)передатьНовойВерсии(); })
                        : std::function<void()>(),
                    [] { (void)call("GET", "/v1/pc-version", ""); }); // any answer confirms
}

bool передатьНовойВерсии() {
  // The request of a command and the watchdog's check may come together.
  static std::atomic<bool> идёт{false};
  if (идёт.exchange(true)) return false;
  struct Конец {
    ~Конец() { идёт = false; }
  } конец;
  const auto отметка = прочитатьОтметку();
  const std::string каталог = каталогПрограммы();
  if (!vozvrat::ЖдётПередачи(отметка, версия()) || каталог.empty()) return false;
  const std::string путь = своёИмя();
  // Only to the files the mark names: anything else would restart this very
  // version, which would find the same mark and hand over again.
  if (const std::string наДиске = версияФайла(путь); наДиске != отметка->Версия) {
    лог("обновление: %s не версии %s (%s) — не передаю", путь, отметка->Версия, наДиске);
    return false;
  }
  лог("обновление: передаю работу версии %s", отметка->Версия);
  auto сделан = win::событиеСессии(имяСигналаГотовности, true);
  if (!сделан) {
    // Without the signal the new tray cannot be watched: it is left to its own
    // guard. A stranger's event could say "ready" for a tray that is not.
    лог("обновление: сигнала готовности нет (%v) — перезапускаюсь без присмотра", сделан.error());
    перезапуститьСебя();
    return false;
  }
  const win::Ручка готов = std::move(сделан->ручка);
  ResetEvent(готов.get());
  // The new tray must find the lock free, or it would ask this one for its
  // window and end.
  const bool держал = отпуститьЕдинственность();
  const auto новая = запуститьИДержать(команда(путь, {"tray", ключПередачи}));
  std::string почему;
  if (!новая) {
    почему = Ф("не запустилась: %v", новая.error());
  } else {
    const HANDLE ждать[] = {готов.get(), новая->get()};
    const DWORD итог = WaitForMultipleObjects(
        2, ждать, FALSE, static_cast<DWORD>(std::chrono::milliseconds(пределЗапускаНовой).count()));
    if (итог == WAIT_OBJECT_0) {
      лог("обновление: версия %s работает — ухожу", отметка->Версия);
      слитьЛогВОблако();
      сброситьЖурнал();
      ExitProcess(0);
    }
    DWORD код = 0;
    if (итог == WAIT_TIMEOUT) {
      TerminateProcess(новая->get(), кодПросрочки);
      WaitForSingleObject(новая->get(), 5000);
      почему = Ф("не поднялась за %d с", пределЗапускаНовой.count());
    } else {
      GetExitCodeProcess(новая->get(), &код);
      почему = Ф("завершилась при запуске с кодом %d", static_cast<unsigned long>(код));
    }
  }
  лог("обновление: версия %s %s — возвращаю прежнюю", отметка->Версия, почему);
  // An incomplete return keeps the mark, and the next check finishes it.
  (void)откатить(каталог, *отметка,
                 Ф("версия %s не запустилась — возвращаю %s", отметка->Версия, отметка->Прежняя));
  if (держал && !занятьЕдинственность()) лог("обновление: замок значка занят другой копией");
  return false;
}
