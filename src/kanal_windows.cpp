// Both ends of the helper's pipe. The client checks that the pipe's server is
// the helper service before a configuration leaves; the service reads one
// bounded request per connection and answers it.
#include "kanal_windows.h"

#include <sddl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "imena.h"
#include "kanal/kanal.h"
#include "pomoshchnik_katalogi.h"
#include "sputnik.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "win/stek.h"
#include "zhurnal.h"

const Ошибка каналаНет = Ошибка::Особая("канала помощника нет");

namespace {

// Cancels the I/O on a handle once the time is up, and keeps cancelling until
// stopped: an operation that starts after the deadline must not wait for ever.
class Таймер {
public:
  // GetCurrentThread gives a pseudo-handle that would mean the worker once used there, so it is
  // duplicated into a real one; the timer must therefore be built on the thread that does the I/O.
  // If the duplication fails, поток_ stays empty and only CancelIoEx is left. The worker starts in
  // the body, after the members it uses are initialised.
  Таймер(HANDLE ручка, std::chrono::milliseconds предел) : ручка_(ручка) {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), поток_.куда(), 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    const auto срок = std::chrono::steady_clock::now() + предел;
    работа_ = std::thread([this, срок] {
      std::unique_lock з(замок_);
      // A stop before the deadline ends the worker without a single cancel; false means the time
      // ran out with стоп_ still unset.
      if (остановлен_.wait_until(з, срок, [this] { return стоп_; })) return;
      do {
        // The first call reaches pending I/O on the handle, the second a blocking call of the
        // guarded thread, whatever handle that call uses. A cancel that finds nothing in progress
        // has no later effect, hence the repeat every 100 ms.
        CancelIoEx(ручка_, nullptr);
        if (поток_) CancelSynchronousIo(поток_.get());
      } while (!остановлен_.wait_for(з, std::chrono::milliseconds(100), [this] { return стоп_; }));
    });
  }
  Таймер(const Таймер &) = delete;
  Таймер &operator=(const Таймер &) = delete;
  ~Таймер() { остановить(); }

  // After the join no further cancel can come, so I/O started later is out of the timer's reach. A
  // second call finds the thread no longer joinable, which lets the destructor follow an explicit
  // stop.
  void остановить() {
    {
      std::lock_guard з(замок_);
      стоп_ = true;
    }
    остановлен_.notify_all();
    if (работа_.joinable()) работа_.join();
  }

private:
  // Borrowed, not closed here: the caller keeps it open until the timer has stopped.
  HANDLE ручка_;
  win::Ручка поток_;
  std::mutex замок_;
  std::condition_variable остановлен_;
  bool стоп_ = false;
  std::thread работа_;
};

kanal::Писатель писатель(HANDLE h) {
  // The narrowing to DWORD loses nothing: a frame is a 4-byte header and a body of at most 65536
  // bytes.
  return [h](const char *данные, std::size_t n) -> Готово {
    DWORD записано = 0;
    if (!WriteFile(h, данные, static_cast<DWORD>(n), &записано, nullptr))
      return Сбой(win::системная());
    return {};
  };
}

kanal::Читатель читатель(HANDLE h) {
  return [h](char *буфер, std::size_t n) -> Итог<std::size_t> {
    DWORD прочитано = 0;
    if (!ReadFile(h, буфер, static_cast<DWORD>(n), &прочитано, nullptr))
      return Сбой(win::системная());
    return прочитано;
  };
}

} // namespace

std::string новаяМетка() {
  const std::int64_t нс = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
  return Ф("%d-%d", нс, GetCurrentProcessId());
}

// P blocks inherited entries, so the three listed are the whole access list. GRGW matches the
// GENERIC_READ | GENERIC_WRITE that открытьКанал asks for; with less the owner could not open the
// pipe. sid goes in as it stands and must be a string SID, or the conversion in слушатьКанал
// fails.
std::string sddlКанала(const std::string &sid) {
  return "D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GRGW;;;" + sid + ")";
}

Готово наДругомКонцеСлужба(HANDLE труба) {
  ULONG сервер = 0;
  if (!GetNamedPipeServerProcessId(труба, &сервер))
    return СбойФ("не узнать, кто держит канал: %w", win::системная());
  win::Служба менеджер(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!менеджер) return СбойФ("диспетчер служб недоступен: %w", win::системная());
  win::Служба служба(
      OpenServiceW(менеджер.get(), win::шир(службаПомощника).c_str(), SERVICE_QUERY_STATUS));
  if (!служба) return СбойФ("служба помощника не найдена: %w", win::системная());
  SERVICE_STATUS_PROCESS состояние{};
  DWORD n = 0;
  if (!QueryServiceStatusEx(служба.get(), SC_STATUS_PROCESS_INFO,
                            reinterpret_cast<BYTE *>(&состояние), sizeof состояние, &n))
    return Сбой(win::системная());
  if (состояние.dwProcessId == 0 || состояние.dwProcessId != сервер)
    return Сбой("канал держит не служба помощника — настройку не отдаю");
  return {};
}

// With 15 seconds to wait, a pipe missing on the first try gives каналаНет at once. One that was
// busy and then goes missing is retried until the deadline and only then gives каналаНет; one
// still busy at the deadline gives the system's busy error.
Итог<win::Файл> открытьКанал(std::chrono::milliseconds ожидание) {
  const auto срок = std::chrono::steady_clock::now() + ожидание;
  bool былЗанят = false;
  for (;;) {
    // Identification only: the service may learn who we are, never act as us.
    win::Файл труба(CreateFileW(имяКанала, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (труба) return труба;
    const DWORD код = GetLastError();
    // Between two clients the service closes the instance and makes the next
    // one: a pipe that was busy a moment ago and is missing now comes back.
    const bool нет = код == ERROR_FILE_NOT_FOUND;
    if (нет && !былЗанят) return Сбой(каналаНет);
    if (!нет && код != ERROR_PIPE_BUSY)
      return СбойФ("помощник недоступен: %w", win::системная(код));
    const auto осталось = std::chrono::duration_cast<std::chrono::milliseconds>(
        срок - std::chrono::steady_clock::now());
    if (осталось.count() <= 0)
      return нет ? Сбой(каналаНет) : СбойФ("помощник недоступен: %w", win::системная(код));
    if (!былЗанят) лог("помощник: канал занят — жду его");
    былЗанят = true;
    if (нет || !WaitNamedPipeW(имяКанала, static_cast<DWORD>(осталось.count())))
      Sleep(static_cast<DWORD>(std::min<std::int64_t>(50, осталось.count())));
  }
}

Готово черезКанал(const std::string &действие, const std::string &конфиг) {
  auto труба = открытьКанал(ожиданиеЗанятогоКанала);
  if (!труба) return Сбой(труба.error());
  if (auto своя = наДругомКонцеСлужба(труба->get()); !своя) return своя;
  return обменяться(труба->get(), действие, конфиг);
}

Готово обменяться(HANDLE труба, const std::string &действие, const std::string &конфиг) {
  // The whole exchange, the raise of the tunnel included, is bounded.
  Таймер таймер(труба, std::chrono::seconds(25));
  const kanal::Запрос запрос{kanal::Версия, действие, новаяМетка(), конфиг};
  if (auto з = kanal::Записать(писатель(труба), запрос); !з)
    return СбойФ("помощник не принял задание: %w", з.error());
  const auto тело = kanal::Прочитать(читатель(труба));
  if (!тело) return СбойФ("помощник не ответил: %w", тело.error());
  const auto ответ = kanal::РазобратьОтвет(*тело);
  if (!ответ || ответ->Метка != запрос.Метка) return Сбой("помощник ответил не на наш запрос");
  if (!ответ->Ошибка.empty()) return Сбой(ответ->Ошибка);
  лог("помощник (канал): %s выполнено", действие);
  return {};
}

ПараметрыКанала параметрыКанала(bool первый) {
  // FILE_FLAG_FIRST_PIPE_INSTANCE makes the creation fail when the name already exists. Each
  // 65544-byte buffer has room for the largest frame, 4 + 65536 = 65540 bytes.
  return {PIPE_ACCESS_DUPLEX | (первый ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0u),
          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 65544,
          65544};
}

void слушатьКанал(const std::atomic<bool> &остановка, const Исполнитель &исполнить) {
  const auto владелец = прочитатьВладельца();
  if (!владелец) {
    журналСпутника("канал не открыт: %v", владелец.error());
    return;
  }
  win::ЛокальнаяПамять сд;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(win::шир(sddlКанала(*владелец)).c_str(),
                                                            SDDL_REVISION_1, сд.куда(), nullptr)) {
    журналСпутника("права канала: %v", win::системная());
    return;
  }
  SECURITY_ATTRIBUTES атрибуты{sizeof атрибуты, сд.get(), FALSE};
  // The stop is read only at the top of a pass: while ConnectNamedPipe blocks, it goes unnoticed
  // until a client connects. первый turns false after the first pass even when that pass ended in
  // continue.
  for (bool первый = true; !остановка; первый = false) {
    const ПараметрыКанала п = параметрыКанала(первый);
    win::Файл труба(CreateNamedPipeW(имяКанала, п.открытие, п.режим, п.экземпляров, п.вывод, п.ввод,
                                     0, &атрибуты));
    if (!труба) {
      журналСпутника("канал не создан: %v", win::системная());
      // Somebody else owns the name: a client must never reach a stranger
      // through us, so the service goes on without a pipe.
      if (первый) return;
      Sleep(1000);
      continue;
    }
    // ERROR_PIPE_CONNECTED counts as success: the client opened the pipe between its creation and
    // this call.
    if (!ConnectNamedPipe(труба.get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
      журналСпутника("канал: подключение не удалось: %v", win::системная());
      continue;
    }
    обслужить(труба.get(), исполнить);
    // DisconnectNamedPipe discards what the client has not read yet, so the flush, which waits for
    // that reading, has to come first.
    if (!FlushFileBuffers(труба.get()))
      журналСпутника("канал: ответ не дождался чтения: %v", win::системная());
    DisconnectNamedPipe(труба.get());
  }
}

void обслужить(HANDLE труба, const Исполнитель &исполнить) {
  // Declared outside the try so that the handler can answer as well. A failed write is only
  // logged, since the client can no longer be told.
  const auto ответить = [труба](const kanal::Ответ &о) {
    if (auto з = kanal::Записать(писатель(труба), о); !з)
      журналСпутника("канал: ответ не записан: %v", з.error());
  };
  try {
    журналСпутника("канал: собеседник подключился");
    // Only the reading of the request is bounded: raising the tunnel may
    // take longer, and the client waits for it.
    Таймер таймер(труба, std::chrono::seconds(10));
    const auto тело = kanal::Прочитать(читатель(труба));
    if (!тело) {
      журналСпутника("канал: задание не прочитано: %v", тело.error());
      return;
    }
    const kanal::Разбор разбор = kanal::Разобрать(*тело);
    if (разбор.ошибка) {
      журналСпутника("канал: задание отвергнуто: %v", *разбор.ошибка);
      // Stopped first so that the time limit on the request cannot cancel the reply.
      таймер.остановить();
      ответить({разбор.запрос.Метка, разбор.ошибка->Текст()});
      return;
    }
    const kanal::Запрос &з = разбор.запрос;
    журналСпутника("канал: задание %s", з.Действие);
    // The worker cancels blocking I/O of this whole thread, so a timer still running after 10
    // seconds would break into whatever исполнить is doing.
    таймер.остановить();
    const Готово итог = исполнить(з);
    const std::string ошибка = итог ? std::string() : итог.error().Текст();
    журналСпутника("канал: %s -> ошибка=%q", з.Действие, ошибка);
    ответить({з.Метка, ошибка});
  } catch (...) {
    // Unwinding has already destroyed таймер and разбор: no cancel can hit this reply, and the
    // request's label is no longer at hand, so it goes out empty.
    журналСпутника("ПАНИКА в канале: %v\n%s", значениеСбоя(), win::стекПоследнегоБроска());
    ответить({"", "сбой помощника"});
    слитьСпутникСейчас();
  }
}
