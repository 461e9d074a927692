// Installing and removing the helper service (elevated), the client's offer
// of it, and the reinstall of an outdated copy.
#include "pomoshchnik_ustanovka.h"

#include <windows.h>

#include "admin.h"
#include "komanda_windows.h"
#include "vyvod.h"
#include "osnova/tekst.h"
#include "pomoshchnik.h"
#include "pomoshchnik_katalogi.h"
#include "prava_windows.h"
#include "sputnik.h"
#include "store.h"
#include "tunnel.h"
#include "win/fayly.h"
#include "win/ozhidanie.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

constexpr char имяСлужбы[] = "ZELK — помощник туннеля";
constexpr char описаниеСлужбы[] =
    "Поднимает и опускает туннель ZELK, чтобы не спрашивать права при каждом подключении";

ОбщийВывод sc(std::vector<std::string> аргументы) {
  return общийВывод(команда(системнаяПрограмма("sc"), std::move(аргументы)));
}

} // namespace

std::string путьСлужебнойКопии() {
  return win::соединить(корневойКаталог(), "zelk-sluzhba.exe");
}

std::string путьОтказаОтПерестановки() {
  return win::соединить(stateDir(), Ф("pomoshchnik-otkaz-%s", версия));
}

Готово скопироватьФайл(const std::string &откуда, const std::string &куда) {
  const auto данные = win::прочитатьФайл(откуда);
  if (!данные) return Сбой(данные.error());
  if (auto к = win::создатьКаталоги(win::каталогПути(куда)); !к) return к;
  // The stopped service's process may still hold its program for a moment:
  // the replace waits for it.
  return win::заменитьФайл(куда, *данные);
}

void команда_служба_поставить() {
  const std::string свой = win::свойПуть();
  if (свой.empty()) fatal(win::системная("не нашёл свой путь").Текст());
  if (auto к = win::создатьКаталоги(каталогПомощника()); !к)
    fatal("не удалось создать каталог помощника: " + к.error().Текст());
  const auto sid = sidУстановщика();
  if (!sid) fatal("не удалось узнать, кто ставит помощника: " + sid.error().Текст());
  if (auto з = запереть(корневойКаталог(), sddlКорня); !з)
    fatal("не удалось закрыть каталог помощника: " + з.error().Текст());
  // Links are removed before anything is written: a link planted by a user
  // must not redirect the elevated writes.
  win::убратьСсылку(путьВладельца());
  if (auto в = записатьВладельца(*sid); !в)
    fatal("не удалось записать владельца помощника: " + в.error().Текст());
  if (auto з = запереть(каталогПомощника(), sddlЗаданий(*sid)); !з)
    fatal("не удалось раздать права каталогу заданий: " + з.error().Текст());
  for (const std::string &путь :
       {каталогОтвета(), каталогСвоего(), путьЖурналаСпутника(), путьСлужебнойКопии()})
    win::убратьСсылку(путь);
  if (auto к = подготовитьКаталогиСлужбы(); !к) fatal(к.error().Текст());
  sc({"stop", службаПомощника});
  sc({"delete", службаПомощника});
  Sleep(1000);
  if (auto к = скопироватьФайл(свой, путьСлужебнойКопии()); !к)
    fatal("не удалось положить служебную копию программы: " + к.error().Текст());
  const ОбщийВывод создание =
      sc({"create", службаПомощника, "binPath=", "\"" + путьСлужебнойКопии() + "\" служба-работать",
          "DisplayName=", имяСлужбы, "start=", "auto"});
  if (создание.сбой) fatal("не удалось создать службу: " + текстВывода(создание));
  sc({"description", службаПомощника, описаниеСлужбы});
  sc({"failure", службаПомощника, "reset=", "86400",
      "actions=", "restart/5000/restart/10000/restart/30000"});
  const ОбщийВывод запуск = sc({"start", службаПомощника});
  if (запуск.сбой) fatal("служба создана, но не запустилась: " + текстВывода(запуск));
  вывести("Помощник установлен: больше окно прав спрашиваться не будет.\n");
}

void команда_служба_снять() {
  sc({"stop", службаПомощника});
  const ОбщийВывод удаление = sc({"delete", службаПомощника});
  if (удаление.сбой) fatal("не удалось снять службу: " + текстВывода(удаление));
  // Leftovers do no harm with the service gone; the next installation locks
  // the directories anew.
  for (const std::string &каталог : {каталогПомощника(), каталогОтвета(), каталогСвоего()})
    (void)win::удалитьДерево(каталог);
  (void)win::удалитьФайл(путьВладельца());
  вывести("Помощник снят.\n");
}

Готово поставитьПомощника() {
  if (win::свойПуть().empty()) return Сбой(win::системная("не нашёл свой путь"));
  лог("помощник: ставлю службу (одно окно прав)");
  const auto код = черезСебяСПравами({"service-install"});
  if (!код) {
    if (код.error().Есть(нужноСогласие)) return Сбой(код.error());
    return Сбой("установка помощника отменена");
  }
  if (*код != 0) return СбойФ("установка помощника вернула код %d", *код);
  if (win::ждатьПока(помощникРаботает, std::chrono::seconds(20), std::chrono::milliseconds(500))) {
    лог("помощник: служба работает");
    return {};
  }
  return Сбой("помощник установлен, но не запустился");
}

bool помощникУстарел() {
  const auto свой = отпечатокФайла(win::свойПуть());
  const auto копия = отпечатокФайла(путьСлужебнойКопии());
  return свой && копия && *свой != *копия;
}

void переставитьУстаревшегоПомощника() {
  const std::string отказ = путьОтказаОтПерестановки();
  if (!помощникУстановлен() || !помощникУстарел() ||
      GetFileAttributesW(win::шир(отказ).c_str()) != INVALID_FILE_ATTRIBUTES)
    return;
  лог("помощник: служебная копия другой версии — переставляю");
  const Готово итог = поставитьПомощника();
  if (итог) return;
  лог("помощник не переставлен: %v", итог.error());
  // A prompt held back by background work is asked again on the next start.
  if (итог.error().Есть(нужноСогласие)) return;
  auto отмечено = win::создатьКаталоги(stateDir());
  if (отмечено) отмечено = win::записатьФайл(отказ, итог.error().Текст());
  // Unmarked, this version offers the reinstall again at the next start.
  if (!отмечено) лог("помощник: отказ не отмечен: %v", отмечено.error());
}
