#include "podnyatie_windows.h"

#include "pomoshchnik_klient.h"
#include "store.h"
#include "win/fayly.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

// WAIT_ABANDONED too: the holder died, and what it prepared is ours to replace.
bool взят(DWORD ждал) {
  return ждал == WAIT_OBJECT_0 || ждал == WAIT_ABANDONED;
}

} // namespace

Итог<ЗамокПодъёма> ЗамокПодъёма::Взять(std::chrono::milliseconds предел) {
  win::Ручка м(CreateMutexW(nullptr, FALSE, имяЗамкаПодъёма));
  if (!м) {
    лог("туннель: замок подъёма не создан: %v — поднимаю без него", win::системная());
    return ЗамокПодъёма(win::Ручка());
  }
  DWORD ждал = WaitForSingleObject(м.get(), 0);
  if (ждал == WAIT_TIMEOUT) {
    лог("туннель: жду, пока закончится другое подключение");
    ждал = WaitForSingleObject(м.get(), static_cast<DWORD>(предел.count()));
  }
  if (!взят(ждал)) return Сбой("другое подключение ещё идёт — попробуйте чуть позже");
  return ЗамокПодъёма(std::move(м));
}

ЗамокПодъёма::~ЗамокПодъёма() {
  if (мьютекс_) ReleaseMutex(мьютекс_.get());
}

std::string путьПодготовленной() {
  return win::соединить(stateDir(), "zelk.conf");
}

void удалитьПодготовленную(const std::string &путь) {
  // One that cannot be deleted now goes at the next start (убратьБрошеннуюНастройку).
  (void)win::удалитьФайл(путь);
}

void убратьБрошеннуюНастройку() {
  win::Ручка м(CreateMutexW(nullptr, FALSE, имяЗамкаПодъёма));
  if (!м || !взят(WaitForSingleObject(м.get(), 0))) return;
  for (const std::string &путь : {путьПодготовленной(), путьКонфига()}) {
    if (!win::естьПуть(путь)) continue;
    удалитьПодготовленную(путь);
    const bool осталась = win::естьПуть(путь);
    лог(осталась ? "туннель: не убрать настройку брошенного подъёма: %s"
                 : "туннель: убрана настройка брошенного подъёма: %s",
        путь);
  }
  ReleaseMutex(м.get());
}
