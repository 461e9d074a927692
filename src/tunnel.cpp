/*
 * Reports whether the tunnel and helper services exist and run, takes the tunnel down, and closes
 * WireGuard manager processes. Service questions go through the output of sc, which sluzhby
 * interprets; туннельРаботаетБыстро asks the service control manager first and uses sc as its
 * fallback. опустить tries the running helper, then WireGuard directly, then this program with
 * elevated rights, moving on only when the step before did not settle the matter. спрятатьМенеджер
 * combines окнаМенеджера and менеджерЗакрывать to choose what it may end.
 */
#include "tunnel.h"

#include <windows.h>
#include <tlhelp32.h>

#include "admin.h"
#include "api.h"
#include "kanal/kanal.h"
#include "komanda_windows.h"
#include "vyvod.h"
#include "osnova/tekst.h"
#include "pomoshchnik_klient.h"
#include "sluzhby/sluzhby.h"
#include "win/fayly.h"
#include "win/obekty.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

constexpr wchar_t ключRun[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

struct ОтветSc {
  bool успех;
  std::string вывод;
};

// Success and text travel together because the sluzhby rules need both to tell a missing service
// from a stopped one.
ОтветSc запросСлужбы(const char *служба) {
  const ОбщийВывод о = общийВывод(команда(системнаяПрограмма("sc"), {"query", служба}));
  return {!о.сбой, о.вывод};
}

// As a journal line writes an error that may be absent.
std::string илиNil(const std::optional<Ошибка> &ошибка) {
  return ошибка ? ошибка->Текст() : "<nil>";
}

void удалитьАвтозапускWireGuard() {
  win::КлючРеестра ключ;
  // The right to set values is enough to delete one. A missing value is no error here, since the
  // result of the deletion is not checked.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, ключRun, 0, KEY_SET_VALUE, ключ.куда()) != ERROR_SUCCESS)
    return;
  RegDeleteValueW(ключ.get(), L"WireGuard");
}

} // namespace

std::string wireguardExe() {
  // The first folder that holds the file wins; an empty result means WireGuard was found in
  // neither.
  for (const win::Папка папка : {win::Папка::Программы, win::Папка::Программы32}) {
    const std::string каталог = win::известнаяПапка(папка);
    if (каталог.empty()) continue;
    const std::string путь = win::соединить(win::соединить(каталог, "WireGuard"), "wireguard.exe");
    if (win::естьФайл(путь)) return путь;
  }
  return {};
}

bool туннельРаботает() {
  const ОтветSc о = запросСлужбы(службаТуннеля);
  return sluzhby::Работает(о.успех, о.вывод);
}

// Avoids starting a process for each question, which matters to the tray loop that asks every five
// seconds. Whatever it cannot determine is handed to the slower туннельРаботает.
bool туннельРаботаетБыстро() {
  const win::Служба менеджер(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!менеджер) return туннельРаботает();
  const win::Служба служба(
      OpenServiceW(менеджер.get(), win::шир(службаТуннеля).c_str(), SERVICE_QUERY_STATUS));
  // A service that does not exist is a definite "no"; another error, such as denied access, says
  // nothing about the tunnel. The error code must be read before another system call replaces it.
  if (!служба) return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST ? false : туннельРаботает();
  SERVICE_STATUS состояние{};
  if (!QueryServiceStatus(служба.get(), &состояние)) return туннельРаботает();
  // A service still starting or stopping counts as not running.
  return состояние.dwCurrentState == SERVICE_RUNNING;
}

bool службаЕсть() {
  const ОтветSc о = запросСлужбы(службаТуннеля);
  return sluzhby::Есть(о.успех, о.вывод);
}

void состояниеТуннеля() {
  const ОтветSc о = запросСлужбы(службаТуннеля);
  switch (sluzhby::ПоОтвету(о.успех, о.вывод)) {
  case sluzhby::Состояние::Нет:
    вывести("Туннель: не поднят\n");
    break;
  case sluzhby::Состояние::НеЗапущена:
    вывести("Туннель: служба есть, но не запущена\n");
    break;
  case sluzhby::Состояние::Работает:
    вывести("Туннель: работает\n");
    break;
  }
}

void опустить() {
  const std::string wg = wireguardExe();
  // Returns before the guard below exists, so a call with nothing to take down does not report a
  // route change.
  if (wg.empty() || !службаЕсть()) return;
  // However it ends: a tunnel half taken down has changed the route as well.
  struct Отметить {
    ~Отметить() { маршрутСменился(); }
  } отметить;
  if (помощникРаботает()) {
    const Готово через = черезПомощника(std::string(kanal::Опустить), {});
    // A helper failure is not final: it is logged and the removal goes on from this process.
    if (через) return;
    лог("помощник не снял туннель: %v — снимаю сам", через.error());
  }
  // Any failure but a lack of rights is not reported.
  const ОбщийВывод снятие = общийВывод(команда(wg, {"/uninstalltunnelservice", имяТуннеля}));
  if (!снятие.сбой || !нужныПрава(снятие.вывод, снятие.сбой)) return;
  лог("туннель: снимаю службу через UAC");
  // Exit code 3 alone brings the restart message; other codes, or no code at all, end quietly.
  if (const auto код = черезСебяСПравами({"tunnel-remove"}); код && *код == 3)
    сообщить("Прежнее подключение Windows ещё не убрала до конца. Перезагрузите компьютер и "
             "нажмите «Подключить» "
             "снова.");
}

bool нужныПрава(std::string_view вывод, const std::optional<Ошибка> &ошибка) {
  // The tool's text arrives in the OEM code page and is converted first. It is joined with the
  // error text because either one may show the lack of rights.
  return sluzhby::ПроПрава(osnova::изOEM(вывод) + " " + (ошибка ? ошибка->Текст() : ""));
}

// An error means the list is unknown, while an empty list means no manager runs in this session;
// callers treat the two differently.
Итог<std::vector<std::uint32_t>> окнаМенеджера() {
  win::Файл снимок(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!снимок) return Сбой(win::системная("снимок процессов"));
  DWORD свой = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &свой))
    return Сбой(win::системная("сеанс процесса"));
  std::vector<std::uint32_t> найдены;
  // Session 0 holds WireGuard's services, the tunnel among them.
  if (свой == 0) return найдены;
  PROCESSENTRY32W запись{};
  // The size must be set before the first call, or Process32FirstW fails.
  запись.dwSize = sizeof запись;
  for (BOOL есть = Process32FirstW(снимок.get(), &запись); есть;
       есть = Process32NextW(снимок.get(), &запись)) {
    if (!osnova::РавныБезРегистра(win::узк(запись.szExeFile), "wireguard.exe")) continue;
    // Another session's manager is another user's; a process whose session
    // cannot be read is not ours to end either.
    DWORD сеанс = 0;
    if (ProcessIdToSessionId(запись.th32ProcessID, &сеанс) && сеанс == свой)
      найдены.push_back(запись.th32ProcessID);
  }
  return найдены;
}

bool менеджерЗакрывать(bool сПравами, bool локальнаяСистема, std::uint32_t сеанс) {
  // All three conditions must hold: an elevated process, the local system account and session 0
  // each rule out closing.
  return !сПравами && !локальнаяСистема && сеанс != 0;
}

void спрятатьМенеджер() {
  DWORD сеанс = 0;
  const auto я = win::свойSID();
  // Whoever we cannot name is not known to be the user: nothing is closed.
  if (!я || !ProcessIdToSessionId(GetCurrentProcessId(), &сеанс) ||
      !менеджерЗакрывать(protsess::сПравами, *я == "S-1-5-18", сеанс))
    return;
  const auto первый = окнаМенеджера();
  // With no manager running, its autostart entry is left alone. A failed listing does not stop
  // here; the second listing below reports the error.
  if (первый && первый->empty()) return;
  удалитьАвтозапускWireGuard();
  // Listed again after the autostart entry is removed, so a manager that started in between is
  // included.
  const auto список = окнаМенеджера();
  if (!список) {
    лог("менеджер WireGuard: список процессов не получен: %v", список.error());
    return;
  }
  for (const std::uint32_t pid : *список) {
    win::Ручка процесс(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    if (!процесс) {
      лог("менеджер WireGuard %d: не открыт: %v", pid, win::системная());
      // One process that cannot be opened does not keep the others from being closed.
      continue;
    }
    std::optional<Ошибка> ошибка;
    if (!TerminateProcess(процесс.get(), 0)) ошибка = win::системная();
    лог("менеджер WireGuard %d спрятан: err=%v", pid, илиNil(ошибка));
  }
}

// Running, not merely installed: опустить hands its command over only when this is true.
bool помощникРаботает() {
  const ОтветSc о = запросСлужбы(службаПомощника);
  return sluzhby::Работает(о.успех, о.вывод);
}

bool помощникУстановлен() {
  const ОтветSc о = запросСлужбы(службаПомощника);
  return sluzhby::Есть(о.успех, о.вывод);
}
