#include "deystvie.h"

#include <atomic>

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

void приНажатии(lotok::Пункт пункт, std::function<void()> fn) {
  вФонеЗадача("пункт меню", [пункт, fn = std::move(fn)]() mutable {
    while (пункт.ЖдатьНажатия()) безопасно("пункт меню", fn);
  });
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
