/*
 * Runs supervision passes one after another. The loop sleeps until the schedule's due time or a
 * signal, then a pass looks at the tunnel's service and, if that runs, at the route. A stopped
 * tunnel is raised at once, while a bad route is repaired only when the counters say so, by
 * reconnecting or by switching the entry. The passes reach the outside world mostly through the
 * table of functions in Присмотр, which also holds the counters between passes. Other threads
 * touch only the mutex-guarded wait state, to wake or stop the loop.
 */
#include "watchdog.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "chasy/chasy.h"
#include "admin.h"
#include "api.h"
#include "imena.h"
#include "komanda_windows.h"
#include "otkat.h"
#include "podbor/podbor.h"
#include "raspisanie/raspisanie.h"
#include "podklyuchenie.h"
#include "skorost.h"
#include "smena_vhoda.h"
#include "store.h"
#include "telemetry.h"
#include "tunnel.h"
#include "uvedomlenie.h"
#include "vyvod.h"
#include "win/adapter.h"
#include "win/set.h"
#include "zhurnal.h"
#include "zhurnal_wg_windows.h"

namespace {

using namespace std::chrono_literals;

// The link-lost flag is shared with fatal, so it is the process's, not the
// watchdog's; the notification goes through the given road.
void обрывЧерез(const ЗависимостиПрисмотра &з, const std::string &текст) {
  // Test and set are one atomic step, so of several callers reporting the same loss only the first
  // notifies.
  if (protsess::связьПотеряна.exchange(true)) return;
  з.уведомить("ZELK", текст);
}

void восстановленаЧерез(const ЗависимостиПрисмотра &з) {
  if (!protsess::связьПотеряна.exchange(false)) return;
  з.уведомить("ZELK", "Связь восстановлена.");
}

// The loop's wait: when the next pass is due, and the wakes from other tasks.
struct Ожидание {
  // Guards every other field here; the loop, the wakes and the stop all take it.
  std::mutex м;
  std::condition_variable cv;
  // Empty while no loop runs, which is how a wake knows that it has nothing to move.
  std::optional<raspisanie::Сроки> расписание;
  // A copy of the delay after a wake, kept for the journal line of разбудитьПрисмотр.
  std::chrono::milliseconds отсрочка{0};
  // The running loop's clock, for the wakes.
  std::function<std::int64_t()> часы;
  bool стоп = false;
  // A wake or a stop came since the loop last waited.
  bool сигнал = false;
};
Ожидание &ожидание() {
  static Ожидание о;
  return о;
}

std::int64_t мсСейчас() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             chasy::Монотонно().time_since_epoch())
      .count();
}

void ждатьСигнала(std::chrono::milliseconds сколько) {
  Ожидание &о = ожидание();
  std::unique_lock з(о.м);
  // The predicate keeps a signal that came before the wait from being lost, and sends spurious
  // wakeups back to waiting.
  о.cv.wait_for(з, chasy::Реально(сколько), [&] { return о.сигнал; });
  // Cleared under the same lock. Several signals may merge into one, since the loop rereads the
  // stop flag and the due time after each wait.
  о.сигнал = false;
}

// True while the repairs that need the user's consent wait for the user's
// click (the tunnel's own service start needs none); says so.
bool ждёмСогласия(Присмотр &п) {
  if (!protsess::ждётСогласия.load()) {
    // Rearms the journal line, so that the next wait for consent is logged again.
    п.ждёмСказали = false;
    return false;
  }
  // Logged once per wait, while the status below is repeated on each call.
  if (!п.ждёмСказали) лог("присмотр: для починки нужно согласие — жду, когда нажмут «Подключить»");
  п.ждёмСказали = true;
  п.з.сообщить(текстСогласия);
  return true;
}

} // namespace

void уведомитьОбОбрыве(const std::string &текст) {
  if (protsess::связьПотеряна.exchange(true)) return;
  уведомить("ZELK", текст);
}

void связьВосстановлена() {
  if (!protsess::связьПотеряна.exchange(false)) return;
  уведомить("ZELK", "Связь восстановлена.");
}

std::string шлюзТуннеля() {
  return storozh::Шлюз(win::адресаАдаптера(имяТуннеля));
}

bool пингует(const std::string &хост) {
  const auto итог =
      выполнить(команда(системнаяПрограмма("ping"), {"-n", "1", "-w", "1500", хост}), true, true);
  if (!итог || итог->кодВыхода != 0) return false;
  // The exit code alone is not enough: Windows ping can also return 0 when a router answers
  // "destination unreachable". Only a real echo reply carries a TTL.
  return osnova::ВНижнийРегистр(итог->вывод).find("ttl") != std::string::npos;
}

СчётчикиТуннеля счётчикиТуннеля() {
  const auto с = win::счётчикиАдаптера(имяТуннеля);
  // The default leaves есть false, which tells a missing adapter from one whose counters stand at
  // zero.
  if (!с) return {};
  return {с->принято, с->отправлено, true};
}

ЗависимостиПрисмотра настоящиеЗависимости() {
  return {
      .спать = [](std::chrono::milliseconds с) { chasy::Спать(с); },
      .сейчас = мсСейчас,
      .ждать = ждатьСигнала,
      .проверитьВозврат = [] { безопасно("возврат", проверитьВозврат); },
      .спрятатьМенеджер = спрятатьМенеджер,
      .туннельРаботает = [] { return туннельРаботает(); },
      .whoami = apiWhoami,
      .шлюз = шлюзТуннеля,
      .пингует = пингует,
      .замерЗадержки = замерЗадержки,
      .выбор =
          [] {
            // Loaded on each call, so a choice the user changes between two steps of a repair is
            // seen by the next one.
            const State s = loadState();
            return ВыборУслуги{s.ActiveUsi, s.ХочетБытьПодключённым()};
          },
      .запуститьСлужбу =
          [] {
            (void)выполнить(команда(системнаяПрограмма("sc"), {"start", службаТуннеля}), true,
                            true); // its outcome shows in the polls that follow
          },
      .опустить = опустить,
      .подключить = команда_подключить,
      .сменитьВход = команда_сменить_вход,
      .журналWG =
          [](std::int64_t usi) {
            вФонеЗадача("журнал WireGuard", [usi] { отправитьЖурналWG(usi); });
          },
      .событие = событие,
      .сообщить = сообщить,
      .уведомить = уведомить,
  };
}

// Tries the cheap way first, starting the existing service, and falls back to a full connect if
// the tunnel is not up after eight polls one second apart. Does nothing when no service is chosen
// or the user does not want a connection.
void поднятьУпавший(Присмотр &п) {
  безОкнаПрав([&] {
    const auto &з = п.з;
    const ВыборУслуги в = з.выбор();
    if (в.usi == 0 || !в.хочет) return;
    лог("присмотр: туннель не работает, а должен — поднимаю");
    з.сообщить("Туннель отключился — восстанавливаю");
    з.событие("error", "watchdog_tunnel_down", "туннель упал сам", в.usi);
    з.журналWG(в.usi);
    обрывЧерез(з, "Туннель отключился — восстанавливаю связь.");
    з.запуститьСлужбу();
    for (int i = 0; i < 8; ++i) {
      з.спать(1s);
      if (з.туннельРаботает()) {
        лог("присмотр: туннель поднят запуском службы");
        маршрутСменился();
        восстановленаЧерез(з);
        return;
      }
    }
    // Asked only here because the service start above needs no consent; the full connect below
    // may.
    if (ждёмСогласия(п)) return;
    з.подключить(в.usi);
  });
}

// Counts the repairs and takes over each third one: calls one and two return false and leave the
// reconnect to the caller, call three resets the count and switches the entry. True means that the
// caller must not reconnect as well.
bool сменитьВходСам(Присмотр &п) {
  const auto &з = п.з;
  if (++п.починок < 3) return false;
  п.починок = 0;
  const ВыборУслуги в = з.выбор();
  if (в.usi == 0 || !в.хочет) return false;
  лог("присмотр: связь не чинится переподключением — меняю точку входа");
  з.сообщить("Вход не отвечает — меняю точку входа");
  з.уведомить("ZELK", "Точка входа не отвечает — переношу вас на другую.");
  з.событие("error", "watchdog_switch_entry", "три починки подряд не помогли, меняю вход", в.usi);
  безОкнаПрав(з.сменитьВход);
  return true;
}

void переподключить(Присмотр &п, const std::string &событие, const std::string &подробности,
                    const std::string &статус) {
  // Lowering and the switch as well: a prompt nobody asked for would hold the
  // watchdog until someone answered it.
  безОкнаПрав([&] {
    // Comes before the count in сменитьВходСам, so passes spent waiting for consent do not add up
    // to an entry switch.
    if (ждёмСогласия(п)) return;
    if (сменитьВходСам(п)) return;
    const auto &з = п.з;
    з.сообщить(статус);
    обрывЧерез(з, "Связь пропала — переподключаю. Ничего делать не нужно.");
    // Read before the tunnel is lowered, so the event and the reconnect name the same service.
    const std::int64_t usi = з.выбор().usi;
    з.событие("error", событие, подробности, usi);
    з.опустить();
    з.спать(2s);
    з.подключить(usi);
  });
}

void присмотрЗаСкоростью(Присмотр &п) {
  const auto &з = п.з;
  const std::int64_t t = з.замерЗадержки();
  // Nanoseconds to whole milliseconds: 250000000 gives 250, and an answer under a millisecond
  // gives 0. A failed probe, 0, becomes -1 and so stays distinct from a very fast one.
  const std::int64_t мс = t >= 1 ? t / 1'000'000 : -1;
  if (!podbor::Медленно(мс)) {
    // One pass that is not slow ends the run and allows the advice to be given again later.
    п.медленныхПодряд = 0;
    п.советовали = false;
    return;
  }
  ++п.медленныхПодряд;
  if (!podbor::ОМедленной(п.медленныхПодряд, п.советовали)) return;
  п.советовали = true;
  лог("присмотр: связь медленная (%d мс) — предлагаю подбор входа", мс);
  з.событие("info", "slow_link", Ф("отклик %d мс", мс), з.выбор().usi);
  з.уведомить("ZELK", "Связь медленная. В меню значка есть «Подобрать точку входа» — программа "
                      "проверит другой вход и вернёт прежний, если станет хуже.");
}

int поШлюзу(const ЗависимостиПрисмотра &з) {
  const std::string шлюз = з.шлюз();
  // Without a gateway address there is nothing to test, so that counts as no fault found.
  if (шлюз.empty() || з.пингует(шлюз)) return 0;
  лог("присмотр: шлюз %s не отвечает — трафик идёт мимо туннеля", шлюз);
  return 1;
}

// Compares the exit address the server names with the address it sees us come from: equal means
// that the traffic uses the tunnel. If the server names no exit, the gateway ping decides.
int проверитьМаршрут(const ЗависимостиПрисмотра &з) {
  const auto кто = з.whoami();
  if (!кто) return 2;
  if (!кто->exit.empty()) return кто->exit == кто->ip ? 0 : 1;
  return поШлюзу(з);
}

void проходПрисмотра(Присмотр &п) {
  const auto &з = п.з;
  з.проверитьВозврат();
  з.спрятатьМенеджер();
  if (!з.туннельРаботает()) {
    // With the tunnel down the route is not probed, so this pass gives the counters no verdict.
    п.счётчики.ТуннельУпал();
    поднятьУпавший(п);
    return;
  }
  const int вердикт = проверитьМаршрут(з);
  // Healthy verdicts are counted too, so this must run before the early return below.
  const bool чинить = п.счётчики.Учесть(вердикт);
  if (вердикт == 0) {
    // Only repairs with no healthy pass between them count towards an entry switch.
    п.починок = 0;
    // The link is back whatever brought it: no repair waits for consent now.
    protsess::ждётСогласия = false;
    восстановленаЧерез(з);
    присмотрЗаСкоростью(п);
    return;
  }
  if (!чинить) return;
  if (вердикт == 2)
    переподключить(п, "watchdog_restart_silence", "три проверки подряд без ответа сервера",
                   "Сервер не отвечает через туннель — переподключаю");
  else
    переподключить(п, "watchdog_restart", "две проверки маршрута подряд не сошлись",
                   "Связь через туннель пропала — переподключаю");
}

void присмотрЦикл(Присмотр &п, СрокиПрисмотра сроки) {
  Ожидание &о = ожидание();
  const auto &з = п.з;
  {
    std::lock_guard л(о.м);
    // The first pass is due one full period after the start, not at once: 180000 ms with the
    // defaults.
    о.расписание.emplace(з.сейчас() + сроки.период.count(), сроки.период.count(),
                         сроки.послеПробуждения.count());
    о.отсрочка = сроки.послеПробуждения;
    о.часы = з.сейчас;
    // Clears what an earlier run left behind; a stop requested before this point is therefore
    // dropped.
    о.стоп = false;
    о.сигнал = false;
  }
  for (;;) {
    std::int64_t срок;
    {
      std::lock_guard л(о.м);
      // Looked at only between passes, so a pass already running is finished first.
      if (о.стоп) {
        о.расписание.reset();
        о.часы = nullptr;
        return;
      }
      срок = о.расписание->Срок();
    }
    const std::int64_t начало = з.сейчас();
    if (начало < срок) {
      // Called with the mutex released, because ждатьСигнала takes it itself. With the due time at
      // 180000 and the clock at 100000 it waits at most 80000 ms; then the due time is read again,
      // as a wake may have moved it.
      з.ждать(std::chrono::milliseconds(срок - начало));
      continue;
    }
    {
      std::lock_guard л(о.м);
      // The lock covers only the bookkeeping, not the pass, so wakes can be recorded while a pass
      // runs.
      о.расписание->ПроходНачат(начало);
    }
    // a pass that broke off is journalled by its guard; the next runs all the same
    (void)пройти("присмотр", п.сбои, [&] { проходПрисмотра(п); });
    {
      std::lock_guard л(о.м);
      о.расписание->ПроходЗакончен(з.сейчас());
    }
  }
}

void остановитьПрисмотр() {
  Ожидание &о = ожидание();
  {
    std::lock_guard з(о.м);
    о.стоп = true;
    // Without it the waiting loop's predicate would stay false and the stop would be noticed only
    // at the next due time. The call does not wait for the loop to end.
    о.сигнал = true;
  }
  о.cv.notify_all();
}

void разбудитьПрисмотр(const std::string &причина) {
  Ожидание &о = ожидание();
  std::chrono::milliseconds отсрочка;
  {
    std::lock_guard з(о.м);
    if (!о.расписание) return;
    // The clock runs under the mutex, so it must not call back into the wake or stop functions.
    о.расписание->Разбудить(о.часы());
    о.сигнал = true;
    отсрочка = о.отсрочка;
  }
  о.cv.notify_all();
  лог("присмотр: %s — проверю связь через %d с", причина,
      std::chrono::duration_cast<std::chrono::seconds>(отсрочка).count());
}

void присмотр() {
  // Kept for the life of the loop: a change of the network asks for an early pass.
  const auto слежка = win::следитьЗаСетью(имяТуннеля, [] { разбудитьПрисмотр("сеть сменилась"); });
  // Not fatal: the periodic passes go on without the early ones.
  if (!слежка) лог("присмотр: за сменой сети не слежу: %v", слежка.error());
  static Присмотр п;
  // Should the loop return after a stop, it starts again with the same counters.
  for (;;) присмотрЦикл(п, {});
}
