#include "odin_ekzemplyar_windows.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "okno_windows.h"
#include "osnova/tekst.h"
#include "win/obekty.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

std::shared_ptr<void> владеть(HANDLE h) {
  return std::shared_ptr<void>(h, [](void *р) { win::Ручка закрыть(р); });
}

// One name per program folder: a command updates the files of one install,
// and only the tray running from that folder should take them up.
std::wstring имяПросьбыПерезапуска(const std::string &каталог) {
  std::uint64_t х = 14695981039346656037ull; // FNV-1a
  for (const unsigned char б : osnova::ВНижнийРегистр(каталог)) {
    х ^= б;
    х *= 1099511628211ull;
  }
  return win::шир(Ф("Local\\ZELK-perezapusk-%016x", х));
}

} // namespace

ЗанятыйЗамок занятьЗамок(const wchar_t *имя) {
  // Created not owned: only the object's existence matters, and nobody waits on it.
  auto замок = win::мьютексСессии(имя);
  if (!замок) {
    // Another user's object under our name must not keep the tray away.
    if (замок.error().Есть(win::чужойОбъект))
      лог("одна копия: замок не наш (%v) — запускаюсь без проверки", замок.error());
    else
      лог("одна копия: замок не создался (%v) — запускаюсь без проверки", замок.error());
    return {.можно = true, .ручка = {}};
  }
  if (замок->был) return {};
  return {.можно = true, .ручка = владеть(замок->ручка.отдать())};
}

bool попроситьПоказать(const wchar_t *имя) {
  auto открыт = win::открытьСобытиеСессии(имя);
  if (!открыт) {
    // A stranger's event would take the request and tell nobody.
    if (открыт.error().Есть(win::чужойОбъект))
      лог("одна копия: сигнал не наш (%v) — не подаю", открыт.error());
    return false;
  }
  const win::Ручка сигнал = std::move(*открыт);
  // The user just started the program: its running copy may bring its window
  // to the front (Windows lets only the foreground process hand that on).
  AllowSetForegroundWindow(ASFW_ANY);
  return SetEvent(сигнал.get()) != 0;
}

void слушатьПросьбы(const std::vector<Просьба> &просьбы, void *стоп) {
  std::vector<win::Ручка> сигналы;
  std::vector<HANDLE> ждать;
  std::vector<const Просьба *> чьи;
  for (const Просьба &п : просьбы) {
    auto сделан = win::событиеСессии(п.имя, false);
    if (!сделан) {
      // The others still listen: a squatted name costs only its own request.
      лог("одна копия: сигнал не создался (%v) — не услышу: %s", сделан.error(), п.строка);
      continue;
    }
    win::Ручка сигнал = std::move(сделан->ручка);
    ждать.push_back(сигнал.get());
    чьи.push_back(&п);
    сигналы.push_back(std::move(сигнал));
  }
  if (ждать.empty()) return;
  const DWORD сигналов = static_cast<DWORD>(ждать.size());
  if (стоп) ждать.push_back(стоп);
  for (;;) {
    const DWORD итог =
        WaitForMultipleObjects(static_cast<DWORD>(ждать.size()), ждать.data(), FALSE, INFINITE);
    if (итог >= WAIT_OBJECT_0 + сигналов) {
      лог("одна копия: ожидание сигнала прервано (%d)", static_cast<unsigned long>(итог));
      return;
    }
    const Просьба &п = *чьи[итог - WAIT_OBJECT_0];
    лог("%s", п.строка);
    п.исполнить();
  }
}

void слушатьПросьбы(const wchar_t *имя, const std::function<void()> &показать, void *стоп,
                    const char *строка) {
  слушатьПросьбы({{имя, показать, строка}}, стоп);
}

namespace {

// Held for the life of the process: the system drops the lock when the
// process ends, also after a crash.
std::mutex замокДержу;
std::shared_ptr<void> держу;

} // namespace

bool занятьЕдинственность() {
  ЗанятыйЗамок з = занятьЗамок(имяЗамкаЗначка);
  std::lock_guard м(замокДержу);
  if (з.ручка) держу = std::move(з.ручка);
  return з.можно;
}

bool отпуститьЕдинственность() {
  std::lock_guard м(замокДержу);
  const bool держал = static_cast<bool>(держу);
  держу.reset();
  return держал;
}

bool попроситьПоказатьОкно() {
  return попроситьПоказать(имяСигналаОкна);
}

Просьба просьбаОбОкне() {
  return {имяСигналаОкна, показатьОкно, "одна копия: повторный запуск — показываю окно"};
}

bool значокРаботает() {
  return static_cast<bool>(win::открытьМьютексСессии(имяЗамкаЗначка));
}

bool попроситьЗакрыться() {
  return попроситьПоказать(имяСигналаЗакрыться);
}

Просьба просьбаЗакрыться(std::function<void()> закрыться) {
  return {имяСигналаЗакрыться, std::move(закрыться), "одна копия: установка просит закрыться"};
}

void объявитьГотовность() {
  // Nobody waits unless an update started this tray: then the event exists.
  const auto сигнал = win::открытьСобытиеСессии(имяСигналаГотовности);
  if (сигнал && SetEvent(сигнал->get())) лог("трей: готов — сообщил прежней версии");
}

bool попроситьПерезапуск(const std::string &каталог) {
  const auto сигнал = win::открытьСобытиеСессии(имяПросьбыПерезапуска(каталог));
  return сигнал && SetEvent(сигнал->get());
}

Просьба просьбаПерезапуска(const std::string &каталог, std::function<void()> перейти) {
  return {имяПросьбыПерезапуска(каталог), std::move(перейти),
          "одна копия: обновление просит перейти на новые файлы"};
}
