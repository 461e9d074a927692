// Link supervision: the watchdog that keeps the wanted tunnel up and carrying
// traffic, the link-lost flag, and the probes of the tunnel.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "obshchee.h"
#include "operacii.h"
#include "storozh/storozh.h"
#include "zhurnal.h"

// Tells the user once that the link is lost (until it is back).
void уведомитьОбОбрыве(const std::string &текст);
// Tells the user that the link is back, if they were told it was lost.
void связьВосстановлена();

// The tunnel gateway's IPv4 address, or empty text.
std::string шлюзТуннеля();
// One ping of the host by the system's ping; true when a reply came.
bool пингует(const std::string &хост);

// The tunnel adapter's total octet counters.
struct СчётчикиТуннеля {
  std::uint64_t принято = 0, отправлено = 0;
  bool есть = false;
};
СчётчикиТуннеля счётчикиТуннеля();

// The chosen service and whether the user wants it connected, read afresh.
struct ВыборУслуги {
  std::int64_t usi = 0;
  bool хочет = false;
};

// Everything the watchdog does to the world, the real things by default; the
// tests put their own in (a clock that does not sleep, probes that answer as
// told, commands that only record).
struct ЗависимостиПрисмотра {
  std::function<void(std::chrono::milliseconds)> спать;
  // A steady clock in milliseconds, for the loop's schedule.
  std::function<std::int64_t()> сейчас;
  // The loop's wait for the next pass: at most this long, shorter when
  // разбудитьПрисмотр or остановитьПрисмотр comes.
  std::function<void(std::chrono::milliseconds)> ждать;
  std::function<void()> проверитьВозврат;
  std::function<void()> спрятатьМенеджер;
  std::function<bool()> туннельРаботает;
  std::function<Итог<Кто>()> whoami;
  std::function<std::string()> шлюз;
  std::function<bool(const std::string &)> пингует;
  // One health request, nanoseconds; 0 when it failed.
  std::function<std::int64_t()> замерЗадержки;
  std::function<ВыборУслуги()> выбор;
  // "sc start" of the tunnel service, waited for; its result is not looked at.
  std::function<void()> запуститьСлужбу;
  std::function<void()> опустить;
  std::function<void(std::int64_t usi)> подключить;
  std::function<void()> сменитьВход;
  // Sends WireGuard's log in the background.
  std::function<void(std::int64_t usi)> журналWG;
  std::function<void(const std::string &уровень, const std::string &имя,
                     const std::string &подробности, std::int64_t usi)>
      событие;
  std::function<void(const std::string &)> сообщить;
  std::function<void(const std::string &заголовок, const std::string &текст)> уведомить;
};
ЗависимостиПрисмотра настоящиеЗависимости();

// The watchdog's memory: counters and flags that live for the process.
struct Присмотр {
  ЗависимостиПрисмотра з = настоящиеЗависимости();
  storozh::Счётчики счётчики;
  // Reconnects asked for since the last healthy pass.
  int починок = 0;
  // Healthy passes in a row whose health probe was slow or unanswered.
  int медленныхПодряд = 0;
  bool советовали = false;
  // The journal has been told that the repairs wait for the user's consent.
  bool ждёмСказали = false;
  // Failed passes; the loop goes on through them.
  СбоиПроходов сбои;
};

// One pass of the watchdog (everything but the wait before it). The repairs
// run prompt-free; while the user's consent is awaited, the repairs that need
// it wait for the user's click.
void проходПрисмотра(Присмотр &п);
void поднятьУпавший(Присмотр &п);
void переподключить(Присмотр &п, const std::string &событие, const std::string &подробности,
                    const std::string &статус);
bool сменитьВходСам(Присмотр &п);
void присмотрЗаСкоростью(Присмотр &п);
// 0 healthy, 1 traffic goes past the tunnel, 2 the server does not answer.
int проверитьМаршрут(const ЗависимостиПрисмотра &з);
// 0 no fault found, 1 the gateway does not answer.
int поШлюзу(const ЗависимостиПрисмотра &з);

// How often passes come: a period after the end of the last pass, and sooner
// after a wake.
struct СрокиПрисмотра {
  std::chrono::milliseconds период = std::chrono::minutes(3);
  std::chrono::milliseconds послеПробуждения = std::chrono::seconds(30);
};
// Waits for the due passes and runs them one after another, one at a time,
// until остановитьПрисмотр (which only the tests call). A pass that crashes
// ends only itself; the counters keep their values.
void присмотрЦикл(Присмотр &п, СрокиПрисмотра сроки);
void остановитьПрисмотр();
// The tray's watchdog: the loop with the real things, the network watch on.
[[noreturn]] void присмотр();
// Asks for an early pass once the network is back (after a resume from sleep
// or a network change); from any task; wakes close together give one pass.
void разбудитьПрисмотр(const std::string &причина);
