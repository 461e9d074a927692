#include "vyvod.h"

#include <windows.h>

#include <atomic>
#include <mutex>

#include "oshibki/oshibki.h"
#include "zhurnal.h"

namespace {

ХукиФатальной &хуки() {
  static ХукиФатальной х;
  return х;
}

// The thread whose fatal ends the process (0: none yet).
std::atomic<DWORD> фатальнаяНить{0};
constexpr DWORD ожиданиеПервойФатальной = 15'000;

std::atomic<int> статусПроцесса{0};

std::mutex замокСтроки;
std::function<void(const std::string &)> строкаСостояния;

void записать(DWORD поток, std::string_view текст) {
  const HANDLE h = GetStdHandle(поток);
  if (!h || h == INVALID_HANDLE_VALUE) return;
  while (!текст.empty()) {
    DWORD записано = 0;
    if (!WriteFile(h, текст.data(), static_cast<DWORD>(текст.size()), &записано, nullptr) ||
        записано == 0)
      return;
    текст.remove_prefix(записано);
  }
}

} // namespace

void вывести(std::string_view текст) {
  записать(STD_OUTPUT_HANDLE, текст);
}
void вывестиОшибку(std::string_view текст) {
  записать(STD_ERROR_HANDLE, текст);
}

void поставитьСтатус(Статус с) {
  int было = статусПроцесса.load();
  while (static_cast<int>(с) > было &&
         !статусПроцесса.compare_exchange_weak(было, static_cast<int>(с))) {
  }
}

Статус статус() {
  return static_cast<Статус>(статусПроцесса.load());
}

void вывестиПровал(std::string_view текст) {
  вывести(текст);
  поставитьСтатус(Статус::Провал);
}

void сообщить(const std::string &текст) {
  вывести(текст + "\n");
  std::function<void(const std::string &)> показать;
  {
    std::lock_guard з(замокСтроки);
    показать = строкаСостояния;
  }
  if (показать) показать(текст);
}

void поставитьСтрокуСостояния(std::function<void(const std::string &)> показать) {
  std::lock_guard з(замокСтроки);
  строкаСостояния = std::move(показать);
}

bool вФоне() {
  return protsess::режимЗначка && protsess::безПодсказок.load() > 0;
}

void поставитьХукиФатальной(ХукиФатальной х) {
  хуки() = std::move(х);
}

void fatal(std::string сообщение) {
  сообщение = oshibki::Попонятнее(сообщение);
  лог("fatal: %s", сообщение);
  const ХукиФатальной &х = хуки();
  if (protsess::режимЗначка) {
    if (вФоне()) {
      if (х.уведомитьОбОбрыве)
        х.уведомитьОбОбрыве("Связь пропала. Нажмите «Подключить» в значке у часов.");
    } else if (х.показатьОшибку) {
      х.показатьОшибку(сообщение);
    }
    throw Паника{"fatal: " + сообщение};
  }
  // The command line: one error line, one flush, status 1.
  DWORD никто = 0;
  if (!фатальнаяНить.compare_exchange_strong(никто, GetCurrentThreadId())) {
    // Raised inside that fatal's own flush: only end the process. Raised by
    // another task meanwhile: let the first one print its line and flush
    // (bounded: that task may hold what the flush waits for).
    if (никто != GetCurrentThreadId()) Sleep(ожиданиеПервойФатальной);
    сброситьЖурнал();
    ExitProcess(1);
  }
  вывестиОшибку("Ошибка: " + сообщение + "\n");
  if (х.слитьЖурналВОблако) х.слитьЖурналВОблако();
  сброситьЖурнал();
  ExitProcess(1);
}
