/*
 * Fills the tray menu and keeps its status current from background tasks. запуститьФоновыеРаботы
 * starts them: one fills the services submenu, a five-second loop rereads the tunnel state and
 * redraws the status line and tooltip, and others run the watchdog and the reports. The submenu
 * fill stores the active service's entry and paid-until date, the latency probe stores its result,
 * and the loop copies all three under замокСведений before drawing. A click on a service goes
 * through выбратьУслугу, which moves the check mark and connects.
 */
#include "tray_raboty.h"

#include <windows.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include "admin.h"
#include "chasy/chasy.h"
#include "autostart.h"
#include "bystroe-obnovlenie.h"
#include "deystvie.h"
#include "dlitelnost/dlitelnost.h"
#include "dlitelnost_windows.h"
#include "klient-imya.h"
#include "operacii.h"
#include "otkat.h"
#include "podklyuchenie.h"
#include "skorost.h"
#include "store.h"
#include "telemetry.h"
#include "tunnel.h"
#include "uvedomlenie.h"
#include "vid/znachok.h"
#include "watchdog.h"
#include "zhurnal.h"

namespace {

// The info lock: the remembered entry and paid-until, and the last latency.
std::mutex замокСведений;
Сведения сведения;
std::int64_t последнийОтклик = 0;

std::mutex замокСрока;
// Unix seconds of the last expiry warning, 0 until one is shown in this process; guarded by
// замокСрока.
std::int64_t последнееПредупреждение = 0;

std::mutex замокУслуг;
// Every service item added to the submenu, kept so that a new choice can clear the old mark;
// guarded by замокУслуг.
std::vector<lotok::Пункт> пунктыУслуг;

srok::Момент сейчас() {
  const std::int64_t с = chasy::СекундыUnix();
  TIME_ZONE_INFORMATION пояс;
  const DWORD вид = GetTimeZoneInformation(&пояс);
  // For UTC+1 in summer, Bias -60 and DaylightBias -60 make -120, which becomes an offset of 7200
  // seconds. Without a known season only the base bias counts.
  LONG смещение = пояс.Bias;
  if (вид == TIME_ZONE_ID_DAYLIGHT) смещение += пояс.DaylightBias;
  if (вид == TIME_ZONE_ID_STANDARD) смещение += пояс.StandardBias;
  // The bias is minutes west of UTC.
  return {.секунды = с, .смещение = static_cast<int>(-смещение * 60)};
}

void выбратьУслугу(lotok::Пункт пункт, std::int64_t usi) {
  {
    // The lock covers only the unmarking and is released before the connect command, so connecting
    // does not block access to the list.
    std::lock_guard з(замокУслуг);
    for (auto &п : пунктыУслуг) п.СнятьОтметку();
  }
  пункт.Отметить();
  команда_подключить(usi);
}

} // namespace

void запомнитьСведения(const std::string &вход, const std::string &оплаченоДо) {
  std::lock_guard з(замокСведений);
  сведения = {вход, оплаченоДо};
}

Сведения взятьСведения() {
  std::lock_guard з(замокСведений);
  return сведения;
}

// Only appends items, so a second call on the same menu would repeat them. Each failure leaves one
// disabled line that tells the user why the list is missing.
void наполнитьУслуги(lotok::Пункт услуги, lotok::Пункт баланс) {
  State s = loadState();
  const auto токен = s.Token();
  if (!токен) {
    услуги.ДобавитьПодпункт("Сначала войдите по коду из бота", "").Отключить();
    return;
  }
  const auto учётка = apiMe(*токен);
  if (!учётка) {
    // Only a 401 refusal means the login is gone and leads to asking for a code. Other refusals
    // and network failures share the "no connection" line below.
    const apiError *отказ = какОтказ(учётка.error());
    if (отказ && отказ->Code == 401) {
      услуги.ДобавитьПодпункт("Вход слетел — войдите по коду из бота", "").Отключить();
      баланс.ЗадатьЗаголовок("Вход слетел · нужен новый код");
      спроситьКодРазОдин();
      return;
    }
    услуги.ДобавитьПодпункт("Нет связи с сервером", "").Отключить();
    return;
  }
  запомнитьКлиента(s, учётка->имя, учётка->номер);
  баланс.ЗадатьЗаголовок(
      vid::ЗаголовокБаланса(vid::КтоЭто(учётка->имя, учётка->номер), учётка->баланс));
  for (const Service &у : учётка->услуги) {
    const std::string срок = vid::СрокУслуги(у.Expire);
    lotok::Пункт пункт =
        услуги.ДобавитьПодпункт(vid::ЗаголовокУслуги(у.Usi, у.Label, у.Name, у.Kind),
                                Ф("%s, оплачена до %s", у.Status, срок));
    if (у.Usi == s.ActiveUsi) {
      пункт.Отметить();
      запомнитьСведения(у.Entry, срок);
      предупредитьОСроке(у.Expire);
    }
    // An inactive service stays visible but cannot be clicked, even when it is the active one and
    // carries the mark.
    if (у.Status != "ACTIVE") пункт.Отключить();
    {
      std::lock_guard з(замокУслуг);
      // Listed before the click handler is attached, so a click always finds its own item in the
      // list to unmark.
      пунктыУслуг.push_back(пункт);
    }
    // The item and the number are captured by value, because the loop's service record is gone by
    // the time of a click.
    приНажатии(пункт, [пункт, usi = у.Usi] { действие([&] { выбратьУслугу(пункт, usi); }); });
  }
}

void предупредитьОСроке(const std::string &expire) {
  const srok::Момент м = сейчас();
  std::optional<std::string> текст;
  {
    // Checking and recording the time share one lock, so two callers cannot both decide to warn on
    // the same old timestamp. The notification itself is shown after the lock is released.
    std::lock_guard з(замокСрока);
    текст = vid::ПредупреждениеОСроке(expire, м, последнееПредупреждение);
    if (!текст) return;
    последнееПредупреждение = м.секунды;
  }
  уведомить("ZELK", *текст);
}

std::int64_t мерятьОтклик() {
  const std::int64_t нс = замерЗадержки();
  if (нс < 1) return 0;
  // Integer division drops the fraction: 42,900,000 ns becomes 42 ms, and a probe under one
  // millisecond becomes 0.
  const std::int64_t мс = нс / 1'000'000;
  событие("info", "otklik_posle_podklyucheniya", Ф("%d мс", мс), loadState().ActiveUsi);
  if (vid::МедленныйОтклик(мс))
    уведомить("ZELK",
              Ф("Связь медленная (отклик %d мс). Попробуйте «Сменить точку входа» в значке.", мс));
  return мс;
}

// These numbers differ from the verdicts of storozh::Счётчики, where 1 means past the tunnel; do
// not pass one for the other.
int спроситьМаршрут() {
  const auto кто = apiWhoami();
  if (!кто || кто->exit.empty()) return 0;
  return кто->ip == кто->exit ? 1 : 2;
}

namespace {

// What the 5-second watcher carries from one pass to the next.
struct Слежение {
  lotok::Пункт статус;
  bool былПоднят = false;
  int вердикт = 0;
  std::uint64_t цикл = 0;
};

void проходСлежения(Слежение &сл) {
  // Twelve passes of five seconds make about a minute. The count is tested before it grows, so the
  // very first pass qualifies, and it also grows while the tunnel is down.
  const bool разВМинуту = сл.цикл++ % 12 == 0;
  const bool работает = туннельРаботаетБыстро();
  // Only the change from down to up starts a probe. былПоднят begins as false, so a tunnel already
  // up at start is measured too. The probe has its own task to keep this loop from waiting on it.
  if (работает && !сл.былПоднят)
    вФонеЗадача("отклик", [] {
      const std::int64_t мс = мерятьОтклик();
      if (мс < 1) return;
      std::lock_guard з(замокСведений);
      последнийОтклик = мс;
    });
  if (!работает) {
    std::lock_guard з(замокСведений);
    // A latency or verdict from the previous connection must not show up after the next one.
    последнийОтклик = 0;
    сл.вердикт = 0;
  } else {
    // Up again, however: nothing waits for the user's consent.
    protsess::ждётСогласия = false;
  }
  // At most once a minute, and not while the server asked to hold off.
  if (работает && разВМинуту && стоитСпрашиватьМаршрут()) сл.вердикт = спроситьМаршрут();
  std::int64_t отклик;
  Сведения с;
  {
    // Copied under the lock so that the formatting and menu calls below run without it.
    std::lock_guard з(замокСведений);
    отклик = последнийОтклик;
    с = сведения;
  }
  // Background work that needs the user's consent waits for a click: the
  // status line keeps saying so instead of the plain state.
  const std::string строка = !работает && protsess::ждётСогласия.load()
                                 ? std::string(текстСогласия)
                                 : vid::СтрокаЗначка(работает, сл.вердикт, отклик);
  сл.статус.ЗадатьЗаголовок(строка);
  std::string подключено;
  if (работает) {
    отметитьПодключение();
    if (const auto д = держитсяС()) подключено = dlitelnost::Словами(*д);
  } else {
    снятьОтметкуПодключения();
  }
  lotok::ЗадатьПодсказку(vid::ПодсказкаЗначка(строка, с.вход, с.оплаченоДо, подключено));
  // Stored last, because the check for a fresh connection above needs the previous pass's value.
  сл.былПоднят = работает;
}

} // namespace

void запуститьФоновыеРаботы(lotok::Пункт статус, lotok::Пункт услуги, lotok::Пункт баланс,
                            lotok::Пункт обновление) {
  // Started by nobody's click: no prompt and no window on this road.
  вФонеЗадача("автоподъём", [] { безОкнаПрав(автоподнятьПриСтарте); });
  вФонеЗадача("наполнитьУслуги", [услуги, баланс] { наполнитьУслуги(услуги, баланс); });
  // The state sits behind a shared pointer so that successive passes see the same былПоднят,
  // verdict and counter.
  каждые("следитьЗаСостоянием", std::chrono::seconds(0), std::chrono::seconds(5),
         [сл = std::make_shared<Слежение>(Слежение{.статус = статус})] { проходСлежения(*сл); });
  // The watchdog also runs the rollback guard's check with each pass; a resume
  // from sleep asks it for an early pass.
  lotok::ПриПробуждении([] { разбудитьПрисмотр("компьютер проснулся"); });
  вФонеЗадача("присмотр", присмотр);
  проверятьОбновление(обновление);
  отчёты(туннельРаботает, автозапускВключён);
  событие("info", "tray_start", "значок запущен", 0);
}
