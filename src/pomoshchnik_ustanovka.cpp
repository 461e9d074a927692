// Installing and removing the helper service (elevated), the client's offer
// of it, and the reinstall of an outdated copy.
#include "pomoshchnik_ustanovka.h"

#include <windows.h>

#include "admin.h"
#include "komanda_windows.h"
#include "nastroyki.h"
#include "vyvod.h"
#include "osnova/tekst.h"
#include "pomoshchnik.h"
#include "pomoshchnik_katalogi.h"
#include "prava_windows.h"
#include "sputnik.h"
#include "store.h"
#include "tunnel.h"
#include "ustanovka_wireguard.h"
#include "ustanovshchik/ustanovshchik.h"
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
  return win::соединить(stateDir(), Ф("pomoshchnik-otkaz-%s", версия()));
}

Итог<std::string> программаДляСлужбы(const std::string &путь, std::string_view издатель) {
  // Held from the check to the end of the read: the bytes checked are the
  // bytes copied, whatever the user does to the file meanwhile.
  const auto замок = запертьНаЧтение(путь);
  if (!замок) return СбойФ("программа %s не открылась: %w", путь, замок.error());
  if (издатель.empty()) {
    лог("помощник: подпись программы не проверяется: издатель в этой сборке не задан");
  } else {
    const auto подпись = подписьФайла(путь);
    if (!подпись) return СбойФ("подпись программы %s не прочитана: %w", путь, подпись.error());
    if (!ustanovshchik::ПодписьОт(подпись->статус, подпись->субъект, издатель))
      return СбойФ("программа %s не подписана издателем %q (подпись %q от %q): помощник не "
                   "установлен",
                   путь, издатель, подпись->статус, подпись->субъект);
    лог("помощник: подпись программы проверена (%q)", подпись->субъект);
  }
  const auto данные = win::прочитатьВсё(замок->get());
  if (!данные) return СбойФ("программа %s не прочитана: %w", путь, данные.error());
  return данные;
}

Готово положитьКопию(std::string_view данные, const std::string &куда) {
  // A copy from before the copies were written beside under a new name.
  if (auto у = win::удалитьФайл(куда + ".novyj"); !у) return у;
  // A new file of our own, flushed, then moved over the old copy; the
  // stopped service's process may still hold its program for a moment: the
  // replace waits for it.
  return win::заменитьФайл(куда, данные);
}

void команда_служба_поставить() {
  const std::string свой = win::свойПуть();
  if (свой.empty()) fatal(win::системная("не нашёл свой путь").Текст());
  // Before anything is touched: an unchecked program installs nothing.
  const auto программа = программаДляСлужбы(свой, nastroyki::Издатель);
  if (!программа) fatal(программа.error().Текст());
  const auto sid = sidУстановщика();
  if (!sid) fatal("не удалось узнать, кто ставит помощника: " + sid.error().Текст());
  const auto корень = свойКорень(корневойКаталог(), sddlКорня);
  if (!корень) fatal("не удалось закрыть каталог помощника: " + корень.error().Текст());
  for (const std::string &куда : *корень)
    лог("помощник: чужой каталог %s отодвинут в %s", корневойКаталог(), куда);
  // A root kept from before: what was put inside meanwhile goes aside, the
  // rest gets its rights anew (those of the root reach no existing entry).
  const auto внутри = прибратьВнутри(корневойКаталог(), [&](const std::string &отн, bool каталог) {
    return sddlВнутриКорня(отн, каталог, *sid);
  });
  if (!внутри) fatal("не удалось прибрать каталог помощника: " + внутри.error().Текст());
  for (const Отодвинуто &о : *внутри)
    лог("помощник: %s отодвинут в %s: %s", о.было, о.стало, о.почему);
  // Written as a new file: one planted there earlier keeps nothing of its own.
  if (auto в = записатьВладельца(*sid); !в)
    fatal("не удалось записать владельца помощника: " + в.error().Текст());
  if (auto з = каталогСПравами(каталогПомощника(), sddlЗаданий(*sid)); !з)
    fatal("не удалось раздать права каталогу заданий: " + з.error().Текст());
  // The service appends to its journal by name.
  win::убратьСсылку(путьЖурналаСпутника());
  if (auto к = подготовитьКаталогиСлужбы(); !к) fatal(к.error().Текст());
  // An earlier service, if any, goes; without one both fail, and the create
  // below says whether the name is free.
  (void)sc({"stop", службаПомощника});
  (void)sc({"delete", службаПомощника});
  Sleep(1000);
  if (auto к = положитьКопию(*программа, путьСлужебнойКопии()); !к)
    fatal("не удалось положить служебную копию программы: " + к.error().Текст());
  const ОбщийВывод создание =
      sc({"create", службаПомощника, "binPath=", "\"" + путьСлужебнойКопии() + "\" служба-работать",
          "DisplayName=", имяСлужбы, "start=", "auto"});
  if (создание.сбой) fatal("не удалось создать службу: " + текстВывода(создание));
  // The description and the restarts after a crash: the service works
  // without them, so a failure is journalled and the installation goes on.
  for (const ОбщийВывод &д : {sc({"description", службаПомощника, описаниеСлужбы}),
                              sc({"failure", службаПомощника, "reset=", "86400",
                                  "actions=", "restart/5000/restart/10000/restart/30000"})})
    if (д.сбой) лог("помощник: настройка службы не принята: %v", текстВывода(д));
  const ОбщийВывод запуск = sc({"start", службаПомощника});
  if (запуск.сбой) fatal("служба создана, но не запустилась: " + текстВывода(запуск));
  вывести("Помощник установлен: больше окно прав спрашиваться не будет.\n");
}

void команда_служба_снять(bool целиком) {
  // A service already stopped fails to stop; the delete says whether it went.
  (void)sc({"stop", службаПомощника});
  const ОбщийВывод удаление = sc({"delete", службаПомощника});
  if (удаление.сбой) fatal("не удалось снять службу: " + текстВывода(удаление));
  // Leftovers do no harm with the service gone; the next installation locks
  // the directories anew.
  for (const std::string &каталог : {каталогПомощника(), каталогОтвета(), каталогСвоего()})
    (void)win::удалитьДерево(каталог);
  (void)win::удалитьФайл(путьВладельца());
  if (целиком) {
    // The program's removal: the service copy and its journal too, and the
    // root. The tree removal deletes a link as itself, never what it leads
    // to; the stopped service may hold its program a moment longer.
    const bool ушёл =
        win::ждатьПока([] { return win::удалитьДерево(корневойКаталог()).has_value(); },
                       std::chrono::seconds(10), std::chrono::milliseconds(500));
    if (!ушёл)
      лог("помощник: каталог %s не удалён: %v", корневойКаталог(),
          win::удалитьДерево(корневойКаталог()).error());
  }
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
  if (!помощникУстановлен() || !помощникУстарел() || win::естьПуть(отказ)) return;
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
