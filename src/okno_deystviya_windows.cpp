// What the window's buttons and lists do. Each runs in a task of its own
// (never on the window's thread) and tells its outcome on the hint line.
#include <mutex>

#include "bystroe-obnovlenie.h"
#include "diagnostika.h"
#include "obnova/obnova.h"
#include "okno_vnutri.h"
#include "okno_windows.h"
#include "podbor_vhoda.h"
#include "podklyuchenie.h"
#include "programmy_windows.h"
#include "store.h"
#include "tunnel.h"
#include "update.h"
#include "uslugi.h"
#include "uvedomlenie.h"
#include "zhurnal.h"

using namespace raskladka;

namespace {

void подсказать(const std::string &текст) {
  текстОкна(Подсказка, текст);
}

std::string текстОшибки(const Ошибка &о) {
  return о.Текст();
}

std::mutex замокПрограмм;
std::vector<std::string> программы;

// The name of a listed program: what follows the last separator, or the
// whole path when there is none or it ends with one.
std::string имяФайла(const std::string &путь) {
  const size_t где = путь.find_last_of("\\/");
  if (где == std::string::npos || где + 1 == путь.size()) return путь;
  return путь.substr(где + 1);
}

} // namespace

void связьИзОкна() {
  State s = loadState();
  if (туннельРаботает()) {
    опустить();
    // The watchdog leaves the tunnel down from now on.
    s.ЗадатьХочетПодключение(false);
    if (auto итог = saveState(s); !итог) лог("окно: состояние не сохранено: %v", итог.error());
  } else if (s.ActiveUsi == 0) {
    подсказать("Сначала выберите услугу в списке.");
    return;
  } else {
    подсказать("Подключаю…");
    команда_подключить(s.ActiveUsi);
  }
  обновитьОкно();
}

void входИзОкна() {
  const std::string код(osnova::Обрезать(прочитатьТекст(Код)));
  if (код.empty()) {
    подсказать("Введите код из бота @veradoravuvi.");
    return;
  }
  подсказать("Проверяю код…");
  if (auto итог = войтиПоКоду(код); !итог) {
    подсказать("Код не подошёл: " + текстОшибки(итог.error()));
    return;
  }
  текстОкна(Код, "");
  подсказать("Вход выполнен.");
  обновитьОкно();
}

void выборУслугиИзОкна() {
  const int i = okno::Выделенная(элементОкна(Услуги));
  const std::vector<Service> услуги = запомненныеУслуги();
  if (i < 0 || i >= static_cast<int>(услуги.size())) return;
  const Service &с = услуги[i];
  if (с.Status != "ACTIVE") {
    подсказать("Эта услуга не активна — подключиться по ней нельзя.");
    return;
  }
  State s = loadState();
  s.ActiveUsi = с.Usi;
  if (auto итог = saveState(s); !итог) лог("окно: состояние не сохранено: %v", итог.error());
  обновитьОкно();
}

void обновлениеИзОкна() {
  подсказать("Проверяю обновление…");
  const auto оффер = узнатьОбновлениеСОжиданиемСети(false);
  if (!оффер) {
    подсказать("Проверить не вышло: " + текстОшибки(оффер.error()));
    return;
  }
  const auto решение = obnova::СтавитьФайлы(*оффер, версия());
  if (!решение.можно) {
    const auto с = obnova::Сравнить(оффер->Версия, версия());
    подсказать(с.верно && с.знак <= 0 ? Ф("У вас последняя версия (%s).", версия())
                                      : решение.причина);
    return;
  }
  подсказать("Ставлю версию " + оффер->Версия + "… Связь при этом не рвётся.");
  // Only what really happened: a refused or failed run says why. A run that
  // put the files in place hands the tray over to them and does not return.
  const ИтогОбновления итог = команда_обновить({.молча = true, .сама = false});
  подсказать(итог.поставлено ? std::string("Обновление поставлено. Перезапустите программу.")
                             : итог.текст);
}

void отчётИзОкна() {
  показатьИнфо(собратьОтчёт());
  подсказать("Отчёт показан — перешлите его в поддержку.");
}

void перерисоватьПрограммы() {
  const State s = loadState();
  {
    std::lock_guard з(замокПрограмм);
    программы = s.ТолькоЧерезVPN;
  }
  const okno::Ручка список = элементОкна(Программы);
  okno::Очистить(список);
  for (const std::string &путь : s.ТолькоЧерезVPN) okno::ДобавитьСтроку(список, имяФайла(путь));
}

void добавитьПрограммуИзОкна() {
  const std::string путь = выбратьПрограмму();
  if (путь.empty()) return;
  State s = loadState();
  if (!s.ДобавитьПрограмму(путь)) {
    подсказать("Эта программа уже в списке.");
    return;
  }
  if (auto итог = saveState(s); !итог) {
    подсказать("Не записалось: " + текстОшибки(итог.error()));
    return;
  }
  применитьСписокПрограммПослеПравки();
  перерисоватьПрограммы();
  подсказать("Готово: программа выйдет в интернет только через VPN. Без связи — не выйдет вовсе.");
}

void убратьПрограммуИзОкна() {
  const int i = okno::Выделенная(элементОкна(Программы));
  std::string путь;
  {
    std::lock_guard з(замокПрограмм);
    if (i >= 0 && i < static_cast<int>(программы.size())) путь = программы[i];
  }
  if (путь.empty()) {
    подсказать("Выберите программу в списке.");
    return;
  }
  State s = loadState();
  s.УбратьПрограмму(путь);
  if (auto итог = saveState(s); !итог) {
    подсказать("Не записалось: " + текстОшибки(итог.error()));
    return;
  }
  применитьСписокПрограммПослеПравки();
  перерисоватьПрограммы();
  подсказать("Программа убрана из списка, запрет снят.");
}

void подборИзОкна() {
  показатьПодбор(false);
  подсказать("Подбираю вход побыстрее… Связь на минуту может прерваться.");
  const std::string итог = команда_подобрать_вход();
  сброситьМедленные();
  обновитьОкно();
  // The pick's own outcome, which the refresh's hint would otherwise hide.
  if (!итог.empty()) подсказать(итог);
}

void оплатаИзОкна() {
  const State s = loadState();
  const auto т = s.Token();
  if (!т) {
    показатьОкно();
    return;
  }
  подсказать("Открываю оплату…");
  const auto ссылка = apiСсылкаОплаты(*т, запомненнаяНехватка());
  if (!ссылка) {
    подсказать("Оплата не открылась: " + текстОшибки(ссылка.error()));
    return;
  }
  if (auto итог = открытьВБраузере(*ссылка); !итог) {
    подсказать("Браузер не открылся: " + текстОшибки(итог.error()));
    return;
  }
  подсказать("Оплата открыта в браузере. Деньги придут на баланс сами.");
}
