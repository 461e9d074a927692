#include "zhurnal.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "chasy/chasy.h"
#include "chistka/chistka.h"
#include "prava_windows.h"
#include "raspisanie/raspisanie.h"
#include "win/fayly.h"
#include "win/nit.h"
#include "win/obekty.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "win/stek.h"

namespace {

constexpr std::int64_t журналМакс = 2'097'152;

std::mutex замокЖурнала;
win::Файл файлЖурнала;
// Appends of several processes are whole on Windows by themselves; the mutex
// keeps them whole where the system emulates the append by seek-and-write.
win::Ручка очередьПроцессов;

std::mutex замокОблака;
std::deque<std::string> облако;
std::function<void()> подготовкаОблака, отправкаОблака;

std::string сейчас() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return Ф("%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
           t.wSecond);
}

} // namespace

void записатьВЖурнал(std::string сообщение) {
  std::string строка = сейчас() + "  " + сообщение;
  {
    const std::string сПереводом = строка + "\n";
    std::lock_guard з(замокЖурнала);
    if (файлЖурнала) {
      const DWORD ждал =
          очередьПроцессов ? WaitForSingleObject(очередьПроцессов.get(), 2000) : WAIT_FAILED;
      // The journal never fails its caller: a line it cannot write is lost.
      (void)win::записатьВсё(файлЖурнала.get(), сПереводом);
      if (ждал == WAIT_OBJECT_0 || ждал == WAIT_ABANDONED) ReleaseMutex(очередьПроцессов.get());
    }
    const HANDLE ош = GetStdHandle(STD_ERROR_HANDLE);
    // The mirror on the error stream is for a console that may be gone; the file has the line.
    if (ош && ош != INVALID_HANDLE_VALUE) (void)win::записатьВсё(ош, сПереводом);
  }
  вОблако(std::move(строка));
}

std::string путьЖурнала() {
  std::string база = win::переменная("LOCALAPPDATA");
  if (база.empty()) база = win::переменная("APPDATA");
  if (база.empty()) база = win::каталогПути(win::свойПуть());
  if (база.empty()) база = ".";
  return win::соединить(win::соединить(база, "ZELK"), "zelk-log.txt");
}

Итог<win::Файл> открытьФайлЖурнала(const std::string &путь, bool сПравами) {
  if (сПравами) return дописыватьКСвоему(путь);
  // Without its directory the journal does not open below, and the program
  // goes on without one.
  (void)win::создатьКаталоги(win::каталогПути(путь));
  const std::wstring w = win::шир(путь);
  WIN32_FILE_ATTRIBUTE_DATA сведения;
  if (GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &сведения)) {
    const std::int64_t размер =
        (static_cast<std::int64_t>(сведения.nFileSizeHigh) << 32) | сведения.nFileSizeLow;
    // A journal that cannot be deleted is appended to all the same.
    if (размер > журналМакс) (void)win::удалитьФайл(путь);
  }
  // Other processes of the program append to the same journal.
  win::Файл ф = win::открытьДляДописывания(путь);
  if (!ф) return Сбой(win::системная(Ф("не открылся %s", путь)));
  return ф;
}

void запуститьЖурнал(const Аргументы &аргументы) {
  const std::string путь = путьЖурнала();
  // The service's profile is the system's: its journal opens as a user's does.
  auto ф = открытьФайлЖурнала(путь, protsess::сПравами && !protsess::службой);
  // A stranger's object under the name, held, would hold up every line.
  auto очередь = win::мьютексСессии(L"Local\\ZELK-zhurnal");
  if (ф) {
    std::lock_guard з(замокЖурнала);
    файлЖурнала = std::move(*ф);
    if (очередь) очередьПроцессов = std::move(очередь->ручка);
  }
  лог("──────────── запуск ────────────");
  лог("версия=%s компилятор=gcc-%s windows/amd64 pid=%d", версияПлатформы(), __VERSION__,
      static_cast<unsigned long>(GetCurrentProcessId()));
  лог("аргументы=%v", chistka::АргументыДляЖурнала(аргументы));
  if (!ф) {
    лог("журнал: в файл не пишу: %v", ф.error());
  } else {
    лог("журнал=%s", путь);
    if (!очередь) лог("журнал: очереди процессов нет (%v) — пишу без неё", очередь.error());
  }
  if (!отправкаОблака) return;
  // Every 8 s of real time, whatever the clock's speed: shipping the journal
  // is no part of the program's day.
  const auto период =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(8) * chasy::Во());
  каждые("облачный лог", период, период,
         [подготовить = подготовкаОблака, отправить = отправкаОблака,
          готово = std::make_shared<bool>(false)] {
           if (подготовить && !std::exchange(*готово, true)) подготовить();
           отправить();
         });
}

void поставитьОтправкуОблака(std::function<void()> отправить) {
  отправкаОблака = std::move(отправить);
}

void поставитьПодготовкуОблака(std::function<void()> подготовить) {
  подготовкаОблака = std::move(подготовить);
}

std::string хвостЖурнала(int n) {
  auto прочитано = win::прочитатьФайл(путьЖурнала());
  if (!прочитано) {
    const auto *код = прочитано.error().Данные<win::КодСистемы>();
    return "журнал недоступен: " + win::текстОшибки(код ? код->код : ERROR_READ_FAULT);
  }
  std::string всё = std::move(*прочитано);
  while (!всё.empty() && всё.back() == '\n') всё.pop_back();
  if (n <= 0) return {};
  size_t начало = всё.size();
  for (int k = 0; k < n; ++k) {
    const size_t p = начало == 0 ? std::string::npos : всё.rfind('\n', начало - 1);
    if (p == std::string::npos) {
      начало = 0;
      break;
    }
    начало = p;
    if (k == n - 1) {
      ++начало;
      break;
    }
  }
  return всё.substr(начало);
}

void сброситьЖурнал() {
  std::lock_guard з(замокЖурнала);
  if (файлЖурнала) FlushFileBuffers(файлЖурнала.get());
}

std::string значениеСбоя() {
  try {
    throw;
  } catch (const Паника &п) {
    return п.значение;
  } catch (const std::exception &e) {
    return e.what();
  } catch (...) {
    return "неизвестный сбой";
  }
}

void перехват(std::string_view метка) {
  лог("ПАНИКА в [%s]: %v", метка, значениеСбоя());
  лог("стек:\n%s", win::стекПоследнегоБроска());
  сброситьЖурнал();
}

void безопасно(std::string_view метка, const std::function<void()> &fn) {
  try {
    fn();
  } catch (...) {
    перехват(метка);
  }
}

void вФонеЗадача(std::string метка, std::function<void()> fn) {
  const bool безПодсказок = protsess::безПодсказок.load() > 0;
  auto задача = [метка, безПодсказок, fn = std::move(fn)] {
    struct Секция {
      bool есть;
      explicit Секция(bool е) : есть(е) {
        if (есть) ++protsess::безПодсказок;
      }
      ~Секция() {
        if (есть) --protsess::безПодсказок;
      }
    } секция(безПодсказок);
    безопасно(метка, fn);
  };
  if (auto г = win::запуститьНить(std::move(задача)); !г)
    лог("задача [%s] не запустилась: %v", метка, г.error());
}

bool пройти(std::string_view метка, СбоиПроходов &сбои, const std::function<void()> &fn) {
  try {
    fn();
  } catch (...) {
    ++сбои.подряд;
    const std::string значение = значениеСбоя();
    // A pass that fails the same way every time would fill the journal;
    // a bounded memory keeps a text that changes each time from growing it.
    constexpr size_t помнимВидов = 16;
    if (std::find(сбои.виденные.begin(), сбои.виденные.end(), значение) == сбои.виденные.end() &&
        сбои.виденные.size() < помнимВидов) {
      сбои.виденные.push_back(значение);
      перехват(метка);
    }
    return false;
  }
  if (сбои.подряд > 0) лог("[%s] проход снова прошёл (сбоев подряд было: %d)", метка, сбои.подряд);
  сбои = {};
  return true;
}

namespace {

std::atomic<void (*)(const std::string &)> хукКончины{nullptr};

void передКончиной(const std::string &причина) {
  // A fault inside the hook itself comes back here: it must not run twice.
  static std::atomic<bool> было{false};
  if (было.exchange(true)) return;
  if (const auto перед = хукКончины.load()) перед(причина);
}

LONG WINAPI фильтрСбоев(EXCEPTION_POINTERS *сбой) {
  const DWORD код = сбой->ExceptionRecord->ExceptionCode;
  лог("СБОЙ процесса: код=0x%08x адрес=%s", static_cast<unsigned long>(код),
      Ф("0x%x", reinterpret_cast<std::uintptr_t>(сбой->ExceptionRecord->ExceptionAddress)));
  лог("стек:\n%s", win::стекИзКонтекста(*сбой->ContextRecord));
  сброситьЖурнал();
  передКончиной(Ф("код 0x%08x", static_cast<unsigned long>(код)));
  сброситьЖурнал();
  TerminateProcess(GetCurrentProcess(), код ? код : 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void поставитьФильтрСбоев() {
  SetUnhandledExceptionFilter(фильтрСбоев);
  std::set_terminate([] {
    лог("ПАНИКА вне задачи: необработанное исключение");
    лог("стек:\n%s", win::стекПоследнегоБроска());
    сброситьЖурнал();
    передКончиной("необработанное исключение");
    сброситьЖурнал();
    TerminateProcess(GetCurrentProcess(), 3);
  });
}

void поставитьПередКончиной(void (*перед)(const std::string &причина)) {
  хукКончины = перед;
}

void вОблако(std::string строка) {
  std::lock_guard з(замокОблака);
  облако.push_back(std::move(строка));
  while (облако.size() > облакоСтрокМакс) облако.pop_front();
}

std::vector<std::string> забратьОблако() {
  std::lock_guard з(замокОблака);
  std::vector<std::string> взято(std::make_move_iterator(облако.begin()),
                                 std::make_move_iterator(облако.end()));
  облако.clear();
  return взято;
}

std::vector<std::vector<std::string>> нарезать(const std::vector<std::string> &строки) {
  constexpr size_t предел = 3500;
  std::vector<std::vector<std::string>> пакеты;
  size_t размер = 0;
  for (const auto &с : строки) {
    if (!пакеты.empty() && !пакеты.back().empty() && размер + с.size() + 1 > предел) {
      пакеты.emplace_back();
      размер = 0;
    }
    if (пакеты.empty()) пакеты.emplace_back();
    пакеты.back().push_back(с);
    размер += с.size() + 1;
  }
  return пакеты;
}

namespace {

raspisanie::Мс мс(std::chrono::milliseconds м) {
  return м.count();
}

raspisanie::Расписание &расписание() {
  static raspisanie::Расписание р({
      .сейчас =
          [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       chasy::Монотонно().time_since_epoch())
                .count();
          },
      .реально = [](raspisanie::Мс м) { return chasy::Реально(std::chrono::milliseconds(м)); },
      .запустить =
          [](std::function<void()> fn) {
            const auto пущена = win::запуститьНить(std::move(fn));
            if (!пущена) лог("расписание: проход не запустился: %v", пущена.error());
            return static_cast<bool>(пущена);
          },
  });
  return р;
}

} // namespace

void каждые(std::string метка, std::chrono::milliseconds первый, std::chrono::milliseconds период,
            std::function<void()> проход, std::chrono::milliseconds отсрочка) {
  // One pass of a work at a time, so its failure count is never shared.
  auto сбои = std::make_shared<СбоиПроходов>();
  расписание().Добавить({
      .метка = метка,
      .первый = мс(первый),
      .период = мс(период),
      .отсрочка = мс(отсрочка),
      .проход =
          [метка, сбои, проход = std::move(проход)] {
            // a pass that broke off is journalled by its guard; the next runs all the same
            (void)пройти(метка, *сбои, проход);
          },
  });
  static std::once_flag запущено;
  std::call_once(запущено, [] { вФонеЗадача("расписание", [] { расписание().Работать(); }); });
}

bool разбудитьРаботу(std::string_view метка) {
  return расписание().Разбудить(метка);
}
