#include "vozrozhdenie_windows.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "admin.h"
#include "chasy/chasy.h"
#include "komanda_windows.h"
#include "odin_ekzemplyar_windows.h"
#include "vozrozhdenie/vozrozhdenie.h"
#include "vyvod.h"
#include "win/lotok.h"
#include "win/nit.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

// Written once at the tray's start, before any task; read by the dying process.
std::vector<std::int64_t> прежние;
std::atomic<bool> поднят{false};

} // namespace

void запомнитьВозрождения(const Аргументы &аргументы) {
  for (size_t i = 0; i + 1 < аргументы.size(); ++i)
    if (аргументы[i] == ключВозрождений) прежние = vozrozhdenie::Разобрать(аргументы[i + 1]);
  if (!прежние.empty())
    лог("значок: поднят снова после сбоя (%d-й раз за час)", static_cast<int>(прежние.size()));
}

void значокПоднят() {
  поднят = true;
  лог("трей: меню готово");
}

void поднятьЗаменуЗначка(const std::string &причина) {
  if (!protsess::режимЗначка || !поднят) return;
  const auto решение = vozrozhdenie::Решить(прежние, chasy::СекундыUnix());
  if (!решение.можно) {
    лог("значок: упал (%s) — уже %d раза за час, больше не поднимаю; запустите ZELK заново",
        причина, vozrozhdenie::пределЗаЧас);
    return;
  }
  const std::string путь = win::свойПуть();
  if (путь.empty()) {
    лог("значок: упал (%s) — не нашёл свой путь, новый не запущу", причина);
    return;
  }
  // The dying icon goes first, or the new one would stand beside its ghost;
  // and the lock, or the new tray would ask this one for its window and end.
  lotok::УбратьЗначокПриСбое();
  (void)отпуститьЕдинственность();
  if (auto з = запустить(
          команда(путь, {"tray", ключВозрождений, vozrozhdenie::Записать(решение.моменты)}));
      !з) {
    лог("значок: упал (%s) — новый не запустился: %v", причина, з.error());
    return;
  }
  лог("значок: упал (%s) — запустил новый (%d-й раз за час)", причина,
      static_cast<int>(решение.моменты.size()));
}

#ifdef ZELK_RAZRABOTKA

namespace {

constexpr const char *видыСбоя[] = {"av", "exception", "terminate", "fatal"};

std::wstring имяИспытания(std::string_view вид) {
  return L"Local\\ZELK-ispytanie-sboya-" + win::шир(std::string(вид));
}

[[noreturn]] void упасть(std::string_view вид) {
  лог("испытание: падаю (%s)", вид);
  if (вид == "av") {
    // Through a value the compiler cannot see, so that it stays a real write.
    volatile std::uintptr_t адрес = 0;
    *reinterpret_cast<volatile int *>(адрес) = 1;
  } else if (вид == "exception") {
    throw std::runtime_error("испытание: исключение вне задачи");
  } else if (вид == "fatal") {
    // What fatal raises in the tray, on a thread no guard covers.
    throw Паника{"fatal: испытание"};
  }
  std::terminate();
}

} // namespace

void слушатьИспытанияСбоя() {
  // Kept open for the process's life: the thread below waits on them.
  std::vector<HANDLE> ждать;
  for (const char *вид : видыСбоя) {
    const HANDLE сигнал = CreateEventW(nullptr, FALSE, FALSE, имяИспытания(вид).c_str());
    if (!сигнал) return;
    ждать.push_back(сигнал);
  }
  // A thread of its own without a guard: the fault must end the process as a
  // real one would.
  (void)win::запуститьНить([ждать] {
    const DWORD итог =
        WaitForMultipleObjects(static_cast<DWORD>(ждать.size()), ждать.data(), FALSE, INFINITE);
    if (итог >= WAIT_OBJECT_0 + std::size(видыСбоя)) return;
    упасть(видыСбоя[итог - WAIT_OBJECT_0]);
  });
}

int команда_испытатьСбой(const Аргументы &аргументы) {
  const std::string вид = аргументы.empty() ? std::string() : аргументы[0];
  // The command itself breaks off, inside its guard: how a command's own crash ends.
  if (вид == "сама") throw std::runtime_error("испытание: исключение в команде");
  bool знаю = false;
  for (const char *в : видыСбоя) знаю = знаю || вид == в;
  if (!знаю) fatal("zelk test-crash av|exception|terminate|fatal|сама");
  win::Ручка сигнал(OpenEventW(EVENT_MODIFY_STATE, FALSE, имяИспытания(вид).c_str()));
  if (!сигнал || !SetEvent(сигнал.get())) fatal("значок не запущен");
  вывести("Попросил значок упасть: " + вид + "\n");
  return 0;
}

#else

void слушатьИспытанияСбоя() {}

#endif
