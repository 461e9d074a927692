#include "deystvie.h"

#include <atomic>
#include <map>
#include <mutex>

#include "okno_windows.h"
#include "zhurnal.h"

namespace {

// The action slot: set while an action runs.
std::atomic_flag слотДействия;
std::atomic<bool> кодСпрошен{false};

} // namespace

void действие(const std::function<void()> &fn) {
  if (слотДействия.test_and_set()) return;
  try {
    fn();
  } catch (...) {
    // fatal in the tray ends the action this way; the process goes on.
    перехват("действие");
  }
  слотДействия.clear();
}

void действиеВФоне(std::function<void()> fn) {
  вФонеЗадача("действие", [fn = std::move(fn)] { действие(fn); });
}

namespace {

// An entry's click queue: its handler, and whether a task is serving it.
struct Очередь {
  std::function<void()> fn;
  bool идёт = false;
  int ждут = 0;
};
std::mutex замокОчередей;
std::map<int, Очередь> очереди;

// Serves entry ид until its clicks run out: its clicks in turn, other entries meanwhile.
void служитьПункту(int ид) {
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard з(замокОчередей);
      // Gone when the tray ended meanwhile.
      const auto о = очереди.find(ид);
      if (о == очереди.end()) return;
      fn = о->second.fn;
    }
    безопасно("пункт меню", fn);
    std::lock_guard з(замокОчередей);
    const auto найдена = очереди.find(ид);
    if (найдена == очереди.end()) return;
    Очередь &о = найдена->second;
    if (о.ждут == 0) {
      о.идёт = false;
      return;
    }
    --о.ждут;
  }
}

// Takes every click queued on an entry with a handler and starts a task for
// each clicked entry that has none: called by the icon's window after each
// click and once a handler is set, it never waits, so an idle tray keeps no
// thread for its menu and a click crosses to one task.
void разобратьНажатия() {
  for (;;) {
    const lotok::Пункт пункт = lotok::ВзятьНажатиеИз([](int ид) {
      std::lock_guard з(замокОчередей);
      return очереди.contains(ид);
    });
    if (!пункт) return;
    std::lock_guard з(замокОчередей);
    Очередь &о = очереди[пункт.Ид()];
    if (о.идёт) {
      ++о.ждут;
      continue;
    }
    о.идёт = true;
    вФонеЗадача("пункт меню", [ид = пункт.Ид()] { служитьПункту(ид); });
  }
}

} // namespace

void приНажатии(lotok::Пункт пункт, std::function<void()> fn) {
  if (!пункт) return;
  {
    std::lock_guard з(замокОчередей);
    очереди[пункт.Ид()].fn = std::move(fn);
  }
  static std::once_flag слушаю;
  std::call_once(слушаю, [] { lotok::ПослеНажатия(разобратьНажатия); });
  // Clicks queued before the handler was set.
  разобратьНажатия();
}

void забытьНажатия() {
  std::lock_guard з(замокОчередей);
  очереди.clear();
}

void отметить(lotok::Пункт пункт, bool вкл) {
  if (вкл)
    пункт.Отметить();
  else
    пункт.СнятьОтметку();
}

void спроситьКодРазОдин() {
  if (кодСпрошен.exchange(true)) return;
  действиеВФоне([] {
    лог("вход слетел — спрашиваю код");
    показатьОкно();
  });
}
