// The helper service's body under the service manager, its directories and
// its two actions on the tunnel.
#include "pomoshchnik.h"

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "kanal_sluzhba.h"
#include "pomoshchnik_katalogi.h"
#include "komanda_windows.h"
#include "konfig/konfig.h"
#include "osnova/tekst.h"
#include "prava_windows.h"
#include "sputnik.h"
#include "tunnel.h"
#include "win/fayly.h"
#include "win/ozhidanie.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

// Every run of white space as one blank: the output fits one journal line.
std::string водну(std::string_view s) {
  std::string итог;
  bool пробел = false;
  for (const char c : s) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') {
      пробел = true;
      continue;
    }
    if (пробел && !итог.empty()) итог += ' ';
    пробел = false;
    итог += c;
  }
  return итог;
}

// ---- the service under the service manager ----

struct Служба {
  SERVICE_STATUS_HANDLE ручка = nullptr;
  std::mutex замок;
  std::condition_variable есть;
  std::deque<DWORD> запросы;
  SERVICE_STATUS состояние{};
};

Служба &служба() {
  static Служба с;
  return с;
}

void сообщитьСостояние(DWORD что, DWORD принимает = 0) {
  Служба &с = служба();
  std::lock_guard з(с.замок);
  с.состояние.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  с.состояние.dwCurrentState = что;
  с.состояние.dwControlsAccepted = принимает;
  с.состояние.dwWin32ExitCode = NO_ERROR;
  с.состояние.dwWaitHint = что == SERVICE_START_PENDING || что == SERVICE_STOP_PENDING ? 10000 : 0;
  if (с.ручка) SetServiceStatus(с.ручка, &с.состояние);
}

DWORD WINAPI обработчикЗапросов(DWORD запрос, DWORD, LPVOID, LPVOID) {
  Служба &с = служба();
  {
    std::lock_guard з(с.замок);
    с.запросы.push_back(запрос);
  }
  с.есть.notify_one();
  return запрос == SERVICE_CONTROL_INTERROGATE || запрос == SERVICE_CONTROL_STOP ||
                 запрос == SERVICE_CONTROL_SHUTDOWN
             ? NO_ERROR
             : ERROR_CALL_NOT_IMPLEMENTED;
}

void выполнить() {
  сообщитьСостояние(SERVICE_START_PENDING);
  сообщитьСостояние(SERVICE_RUNNING, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN);
  if (auto к = подготовитьКаталогиСлужбы(); !к) журналСпутника("каталоги службы: %v", к.error());
  вФонеЗадача("журнал службы", [] { слатьЖурналСпутника(); });
  журналСпутника("служба запущена: версия %s", версия());
  убратьОстаткиКанала();
  убратьСвоюНастройкуБезТуннеля();
  static std::atomic<bool> остановка{false};
  вФонеЗадача("канал", [] { слушатьКанал(остановка, исполнитьЗадание); });

  Служба &с = служба();
  for (;;) {
    std::unique_lock з(с.замок);
    с.есть.wait(з, [&] { return !с.запросы.empty(); });
    const DWORD запрос = с.запросы.front();
    с.запросы.pop_front();
    if (запрос == SERVICE_CONTROL_INTERROGATE) {
      if (с.ручка) SetServiceStatus(с.ручка, &с.состояние);
      continue;
    }
    if (запрос == SERVICE_CONTROL_STOP || запрос == SERVICE_CONTROL_SHUTDOWN) {
      остановка = true;
      з.unlock();
      сообщитьСостояние(SERVICE_STOP_PENDING);
      break;
    }
  }
}

void WINAPI главнаяСлужбы(DWORD, LPWSTR *) {
  служба().ручка =
      RegisterServiceCtrlHandlerExW(win::шир(службаПомощника).c_str(), обработчикЗапросов, nullptr);
  безопасно("служба", выполнить);
  сообщитьСостояние(SERVICE_STOPPED);
}

} // namespace

void команда_служба_работать() {
  std::wstring имя = win::шир(службаПомощника);
  SERVICE_TABLE_ENTRYW таблица[] = {{имя.data(), главнаяСлужбы}, {nullptr, nullptr}};
  StartServiceCtrlDispatcherW(таблица);
}

std::string путьСвоейНастройки() {
  return win::соединить(каталогСвоего(), "zelk.conf");
}

void убратьСвоюНастройкуБезТуннеля() {
  // One that cannot be deleted now is tried again at the next start.
  if (!службаЕсть()) (void)win::удалитьФайл(путьСвоейНастройки());
}

Готово подготовитьКаталогиСлужбы() {
  for (const auto &[путь, sddl] : {std::pair{каталогОтвета(), std::string(sddlОтвета)},
                                   std::pair{каталогСвоего(), std::string(sddlСвоего)}})
    if (auto к = каталогСПравами(путь, sddl); !к) return СбойФ("каталог %s: %w", путь, к.error());
  return {};
}

void убратьОстаткиКанала() {
  // The installing user may write "sluzhba" and, once it is empty, make it a
  // link to anywhere: the service deletes nothing through it.
  const std::string каталог = каталогПомощника();
  if (этоСсылка(каталог)) {
    журналСпутника("остатки канала не удалены: %s — ссылка", каталог);
    return;
  }
  // Leftovers of the file channel of older helpers; ones that stay are never read.
  for (const char *имя : {"zadanie.json", "zelk.conf"})
    if (auto у = удалитьСвоё(win::соединить(каталог, имя), корневойКаталог()); !у)
      журналСпутника("остаток канала не удалён: %v", у.error());
}

Готово дождатьсяТуннеля(std::chrono::milliseconds предел) {
  std::string последний;
  const auto работает = [&] {
    последний = общийВывод(команда(системнаяПрограмма("sc"), {"query", службаТуннеля})).вывод;
    return последний.find("RUNNING") != std::string::npos;
  };
  if (win::ждатьПока(работает, предел, std::chrono::milliseconds(300))) return {};
  журналСпутника("туннель не запустился: %s", водну(osnova::изOEM(последний)));
  return Сбой("служба туннеля не запустилась");
}

Готово поднятьНастройкой(std::string_view конфиг) {
  const std::string wg = wireguardExe();
  if (wg.empty()) return Сбой("WireGuard не установлен");
  // What comes over the pipe is never used unchecked.
  if (const auto отказ = konfig::Proverit(конфиг)) return Сбой(*отказ);
  if (auto к = подготовитьКаталогиСлужбы(); !к) return Сбой(к.error());
  const std::string путь = путьСвоейНастройки();
  const Готово итог = [&]() -> Готово {
    if (auto з = win::записатьФайл(путь, конфиг); !з) return Сбой(з.error());
    // A tunnel left from before goes first; none there is no failure.
    (void)общийВывод(команда(wg, {"/uninstalltunnelservice", имяТуннеля}));
    const ОбщийВывод установка = общийВывод(команда(wg, {"/installtunnelservice", путь}));
    if (установка.сбой) return Сбой(текстВывода(установка));
    return дождатьсяТуннеля(std::chrono::seconds(15));
  }();
  if (!итог) убратьСвоюНастройкуБезТуннеля();
  return итог;
}

Готово исполнитьЗадание(const kanal::Запрос &з) {
  return з.Действие == kanal::Опустить ? службаОпустить() : поднятьНастройкой(з.Конфиг);
}

Готово службаОпустить() {
  const std::string wg = wireguardExe();
  if (wg.empty()) return {};
  const ОбщийВывод снятие = общийВывод(команда(wg, {"/uninstalltunnelservice", имяТуннеля}));
  if (!снятие.сбой || osnova::ВНижнийРегистр(osnova::изOEM(снятие.вывод)).find("does not exist") !=
                          std::string::npos) {
    // No tunnel reads the helper's copy any more; one that stays goes at the
    // next start.
    (void)win::удалитьФайл(путьСвоейНастройки());
    return {};
  }
  return Сбой(текстВывода(снятие));
}
