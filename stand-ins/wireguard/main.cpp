// Stand-in for WireGuard for Windows, installed as
// C:\Program Files\WireGuard\wireguard.exe. It runs a real service in the
// system's service manager, so that sc sees what it would see on Windows.
//
//   /installtunnelservice PATH    keeps a copy of PATH as
//                                 C:\zelk-zapisi\wireguard\NAME.conf (NAME: the
//                                 file name without ".conf"), creates the service
//                                 "WireGuardTunnel$NAME" (own process, demand
//                                 start) running this program with
//                                 "/tunnelservice COPY", starts it and waits until
//                                 it runs. An existing service is an error.
//                                 The service runs from the copy
//                                 wireguard-tunnel.exe next to this program: Wine
//                                 has no session 0, and the client ends every
//                                 "wireguard.exe" outside it as the manager.
//   /uninstalltunnelservice NAME  stops and deletes "WireGuardTunnel$NAME"; when
//                                 there is none, says "does not exist", status 1.
//   /tunnelservice PATH           the service itself: runs until Stop or Shutdown.
//                                 With the real tunnel on (scripts/real-tunnel:
//                                 its agent listens on 127.0.0.1:8097 in the
//                                 session's namespace) it hands the configuration
//                                 to the agent, which raises the interface `zelk`
//                                 for real, and holds the connection while it
//                                 runs: the interface goes when the service does.
//                                 A refusal stops the service with the agent's
//                                 words in the log.
//   /dumplog                      prints the log C:\zelk-zapisi\wireguard\log.txt
//                                 (tunnel lines name the tunnel, manager lines
//                                 carry "[MGR]"), or instead wireguard-log.txt of
//                                 the record directory when a test put one there
//                                 (a log no other test writes to).
//   /managerwait                  does nothing for two minutes: plays the
//                                 process of WireGuard's manager window. It
//                                 sets the event "zelk-wireguard-manager-PID"
//                                 once it runs.
//
// Failure on demand: while wireguard-install.exit (-uninstall, -dumplog) is in
// the record directory (ZELK_ZAPISI, else C:\zelk-zapisi), the next such run
// prints wireguard-install.out, does nothing else and ends with the status in
// the .exit file; it removes both files, so only that one run fails.
//
// Every run but the service and the manager appends {"args": [...]} to
// wireguard.jsonl in the record directory; every installed configuration is
// also kept in C:\zelk-zapisi\wireguard\istoriya, for the check that WireGuard
// itself accepts each one (tests/netns/wg-konfigi.sh). The service side writes only under
// C:\zelk-zapisi: a service does not inherit the test's environment.
#include <winsock2.h>

#include "../zapis.h"
#include "win/ruchka.h"

#include <cstdio>
#include <cwchar>
#include <optional>
#include <string_view>

namespace {

const std::wstring постоянный = L"C:\\zelk-zapisi";
const std::wstring свойКаталог = постоянный + L"\\wireguard";
constexpr DWORD ждатьМс = 15000;

void напечатать(std::string_view текст) {
  DWORD n = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), текст.data(), static_cast<DWORD>(текст.size()), &n,
            nullptr);
}

std::string текстОшибки(DWORD код) {
  wchar_t *буфер = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                     FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, код, 0, reinterpret_cast<wchar_t *>(&буфер), 0, nullptr);
  std::string текст = буфер ? zapis::узк(буфер) : "";
  if (буфер) LocalFree(буфер);
  текст = std::string(osnova::Обрезать(текст));
  return текст.empty() ? "error " + std::to_string(код) : текст;
}

int отказ(std::string_view текст) {
  напечатать("Error: " + std::string(текст) + "\r\n");
  return 1;
}

void строкаЛога(std::string_view текст) {
  CreateDirectoryW(постоянный.c_str(), nullptr);
  CreateDirectoryW(свойКаталог.c_str(), nullptr);
  SYSTEMTIME t;
  GetLocalTime(&t);
  char время[40];
  std::snprintf(время, sizeof время, "%04u-%02u-%02u %02u:%02u:%02u.%03u: ", t.wYear, t.wMonth,
                t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  zapis::дописатьСтроку(свойКаталог + L"\\log.txt", время + std::string(текст) + "\r\n");
}

// The failure the test asked for, once; nullopt when none is waiting.
std::optional<int> отказПоПросьбе(const std::wstring &имя) {
  std::string код;
  if (!zapis::прочесть(имя + L".exit", код)) return std::nullopt;
  const int итог = zapis::ответить(имя);
  const std::wstring к = zapis::каталог() + L"\\" + имя;
  DeleteFileW((к + L".exit").c_str());
  DeleteFileW((к + L".out").c_str());
  return итог;
}

using win::Служба;

DWORD состояние(SC_HANDLE служба) {
  SERVICE_STATUS_PROCESS с{};
  DWORD n = 0;
  if (!QueryServiceStatusEx(служба, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE *>(&с), sizeof с,
                            &n))
    return 0;
  return с.dwCurrentState;
}

bool дождаться(SC_HANDLE служба, DWORD нужное) {
  for (DWORD прошло = 0; прошло < ждатьМс; прошло += 100) {
    const DWORD сейчас = состояние(служба);
    if (сейчас == нужное) return true;
    // A service that stopped on its own will not run without a new start.
    if (нужное == SERVICE_RUNNING && сейчас == SERVICE_STOPPED) return false;
    Sleep(100);
  }
  return состояние(служба) == нужное;
}

bool прочестьФайл(const std::wstring &путь, std::string &содержимое, DWORD &ошибка) {
  const HANDLE h = CreateFileW(путь.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ошибка = GetLastError();
    return false;
  }
  char буфер[4096];
  DWORD n = 0;
  while (ReadFile(h, буфер, sizeof буфер, &n, nullptr) && n > 0) содержимое.append(буфер, n);
  CloseHandle(h);
  return true;
}

bool записатьФайл(const std::wstring &путь, const std::string &содержимое) {
  const HANDLE h = CreateFileW(путь.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  const bool ок =
      WriteFile(h, содержимое.data(), static_cast<DWORD>(содержимое.size()), &n, nullptr) &&
      n == содержимое.size();
  CloseHandle(h);
  return ок;
}

std::wstring свойПуть() {
  wchar_t буфер[32768];
  const DWORD n = GetModuleFileNameW(nullptr, буфер, 32768);
  return std::wstring(буфер, n);
}

// The tunnel's name: the file name without its folder and without ".conf";
// empty when the name does not end in ".conf".
std::wstring имяТуннеля(const std::wstring &путь) {
  std::wstring имя = путь.substr(путь.find_last_of(L"\\/") + 1);
  if (имя.size() <= 5 || _wcsicmp(имя.c_str() + имя.size() - 5, L".conf") != 0) return {};
  имя.resize(имя.size() - 5);
  return имя;
}

int установить(const std::wstring &путь) {
  const std::wstring имя = имяТуннеля(путь);
  const std::string файл = zapis::узк(путь.c_str());
  if (имя.empty()) return отказ("Configuration file name must end in .conf: " + файл);
  std::string конфигурация;
  DWORD ошибка = 0;
  if (!прочестьФайл(путь, конфигурация, ошибка))
    return отказ("Unable to read configuration file " + файл + ": " + текстОшибки(ошибка));

  const std::wstring служба = L"WireGuardTunnel$" + имя;
  const std::string узкое = zapis::узк(служба.c_str());
  Служба менеджер(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!менеджер) return отказ("Unable to open service manager: " + текстОшибки(GetLastError()));
  if (Служба(OpenServiceW(менеджер.get(), служба.c_str(), SERVICE_QUERY_STATUS)))
    return отказ("Tunnel already installed: service " + узкое + " exists");

  CreateDirectoryW(постоянный.c_str(), nullptr);
  CreateDirectoryW(свойКаталог.c_str(), nullptr);
  const std::wstring копия = свойКаталог + L"\\" + имя + L".conf";
  if (!записатьФайл(копия, конфигурация))
    return отказ("Unable to keep configuration: " + текстОшибки(GetLastError()));
  const std::wstring история = свойКаталог + L"\\istoriya";
  CreateDirectoryW(история.c_str(), nullptr);
  записатьФайл(история + L"\\" + std::to_wstring(GetTickCount64()) + L"-" +
                   std::to_wstring(GetCurrentProcessId()) + L".conf",
               конфигурация);

  // Wine puts services in the user's session, where the client's closing of
  // WireGuard's manager (every "wireguard.exe" outside session 0) would end the
  // tunnel too; so the service runs from a copy under another name. A copy in
  // use by another tunnel stays as it is.
  const std::wstring сам = свойПуть();
  const std::wstring служебный = сам.substr(0, сам.find_last_of(L'\\')) + L"\\wireguard-tunnel.exe";
  if (!CopyFileW(сам.c_str(), служебный.c_str(), FALSE) &&
      GetFileAttributesW(служебный.c_str()) == INVALID_FILE_ATTRIBUTES)
    return отказ("Unable to copy the service program: " + текстОшибки(GetLastError()));
  const std::wstring команда = L"\"" + служебный + L"\" /tunnelservice \"" + копия + L"\"";
  const std::wstring показ = L"WireGuard Tunnel: " + имя;
  Служба новая(CreateServiceW(менеджер.get(), служба.c_str(), показ.c_str(), SERVICE_ALL_ACCESS,
                              SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                              команда.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  if (!новая)
    return отказ("Unable to create service " + узкое + ": " + текстОшибки(GetLastError()));
  строкаЛога("[MGR] Installed tunnel service " + узкое);
  std::string почему = "still not running";
  if (!StartServiceW(новая.get(), 0, nullptr))
    почему = текстОшибки(GetLastError());
  else if (дождаться(новая.get(), SERVICE_RUNNING))
    return 0;
  DeleteService(новая.get());
  return отказ("Tunnel service " + узкое + " did not start: " + почему);
}

int снять(const std::wstring &имя) {
  const std::wstring служба = L"WireGuardTunnel$" + имя;
  const std::string узкое = zapis::узк(служба.c_str());
  Служба менеджер(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!менеджер) return отказ("Unable to open service manager: " + текстОшибки(GetLastError()));
  {
    Служба с(
        OpenServiceW(менеджер.get(), служба.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
    if (!с) {
      if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST)
        return отказ("Tunnel service " + узкое + " does not exist");
      return отказ("Unable to open service " + узкое + ": " + текстОшибки(GetLastError()));
    }
    SERVICE_STATUS с2{};
    if (ControlService(с.get(), SERVICE_CONTROL_STOP, &с2)) дождаться(с.get(), SERVICE_STOPPED);
    if (!DeleteService(с.get()))
      return отказ("Unable to delete service " + узкое + ": " + текстОшибки(GetLastError()));
  }
  // Deleted is not yet gone: wait until the manager has forgotten the name.
  for (DWORD прошло = 0; прошло < ждатьМс; прошло += 100) {
    if (!Служба(OpenServiceW(менеджер.get(), служба.c_str(), SERVICE_QUERY_STATUS))) break;
    Sleep(100);
  }
  строкаЛога("[MGR] Removed tunnel service " + узкое);
  return 0;
}

int вывестиЛог() {
  std::string лог;
  DWORD ошибка = 0;
  if (zapis::прочесть(L"wireguard-log.txt", лог) ||
      прочестьФайл(свойКаталог + L"\\log.txt", лог, ошибка))
    напечатать(лог);
  return 0;
}

// The service side.
std::wstring конфигурацияСлужбы;
std::string туннель;
SERVICE_STATUS_HANDLE ручкаСостояния = nullptr;
HANDLE стоп = nullptr;

void сообщить(DWORD состояние, DWORD код = NO_ERROR) {
  SERVICE_STATUS с{};
  с.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  с.dwCurrentState = состояние;
  с.dwControlsAccepted =
      состояние == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  с.dwWin32ExitCode = код;
  с.dwWaitHint = состояние == SERVICE_STOP_PENDING    ? 3000
                 : состояние == SERVICE_START_PENDING ? 20000
                                                      : 0;
  SetServiceStatus(ручкаСостояния, &с);
}

DWORD WINAPI управление(DWORD запрос, DWORD, void *, void *) {
  if (запрос == SERVICE_CONTROL_STOP || запрос == SERVICE_CONTROL_SHUTDOWN) {
    сообщить(SERVICE_STOP_PENDING);
    SetEvent(стоп);
    return NO_ERROR;
  }
  return запрос == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
}

constexpr u_short портАгента = 8097;

// The real tunnel's agent, when it listens: nullopt in the stand-in's own mode.
// Otherwise the connection the interface lives on, or the agent's refusal.
struct Агент {
  SOCKET связь = INVALID_SOCKET;
  std::string ответ;
};

std::optional<Агент> поднятьНаделе(const std::string &конфигурация) {
  WSADATA д;
  if (WSAStartup(MAKEWORD(2, 2), &д) != 0) return std::nullopt;
  const SOCKET с = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (с == INVALID_SOCKET) return std::nullopt;
  sockaddr_in куда{};
  куда.sin_family = AF_INET;
  куда.sin_port = htons(портАгента);
  куда.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(с, reinterpret_cast<sockaddr *>(&куда), sizeof куда) != 0) {
    closesocket(с);
    return std::nullopt;
  }
  Агент а{.связь = с, .ответ = {}};
  const DWORD ждать = 20000;
  setsockopt(с, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&ждать), sizeof ждать);
  const std::string запрос = "UP " + std::to_string(конфигурация.size()) + "\n" + конфигурация;
  for (size_t послано = 0; послано < запрос.size();) {
    const int n = send(с, запрос.data() + послано, static_cast<int>(запрос.size() - послано), 0);
    if (n <= 0) break;
    послано += static_cast<size_t>(n);
  }
  char буфер[1024];
  while (а.ответ.find('\n') == std::string::npos) {
    const int n = recv(с, буфер, sizeof буфер, 0);
    if (n <= 0) break;
    а.ответ.append(буфер, static_cast<size_t>(n));
  }
  а.ответ = std::string(osnova::Обрезать(а.ответ));
  if (а.ответ.empty()) а.ответ = "ERR the agent did not answer";
  return а;
}

void WINAPI телоСлужбы(DWORD, wchar_t **) {
  ручкаСостояния = RegisterServiceCtrlHandlerExW(L"", управление, nullptr);
  if (!ручкаСостояния) return;
  const std::string метка = "[TUN] [" + туннель + "] ";
  std::string конфигурация;
  DWORD ошибка = 0;
  if (!прочестьФайл(конфигурацияСлужбы, конфигурация, ошибка)) {
    строкаЛога(метка + "Unable to read configuration: " + текстОшибки(ошибка));
    сообщить(SERVICE_STOPPED, ошибка);
    return;
  }
  стоп = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  строкаЛога(метка + "Starting WireGuard stand-in tunnel service");
  сообщить(SERVICE_START_PENDING);
  const auto агент = поднятьНаделе(конфигурация);
  if (агент && !агент->ответ.starts_with("OK")) {
    closesocket(агент->связь);
    строкаЛога(метка + "Unable to bring up the interface: " + агент->ответ);
    сообщить(SERVICE_STOPPED, ERROR_INVALID_DATA);
    return;
  }
  сообщить(SERVICE_RUNNING);
  строкаЛога(метка + (агент ? "Interface up (real: " + агент->ответ + ")" : "Interface up"));
  WaitForSingleObject(стоп, INFINITE);
  строкаЛога(метка + "Shutting down");
  if (агент) closesocket(агент->связь);
  сообщить(SERVICE_STOPPED);
}

int служить(const std::wstring &путь) {
  конфигурацияСлужбы = путь;
  туннель = zapis::узк(имяТуннеля(путь).c_str());
  std::wstring имя = L"WireGuardTunnel$" + имяТуннеля(путь);
  SERVICE_TABLE_ENTRYW таблица[] = {{имя.data(), телоСлужбы}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(таблица) ? 0 : 1;
}

int использование() {
  напечатать("Usage: wireguard.exe /installtunnelservice CONFIG_PATH | /uninstalltunnelservice "
             "TUNNEL_NAME | /dumplog | /tunnelservice CONFIG_PATH | /managerwait\r\n");
  return 1;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
  if (argc < 2) return использование();
  const std::wstring_view режим = argv[1];
  if (режим == L"/tunnelservice" && argc == 3) return служить(argv[2]);
  if (режим == L"/managerwait") {
    // Tells the test that the start-up is over: Wine leaves the console host
    // of a process ended during its start-up running, with the test's output.
    const std::wstring имя = L"zelk-wireguard-manager-" + std::to_wstring(GetCurrentProcessId());
    SetEvent(CreateEventW(nullptr, TRUE, FALSE, имя.c_str()));
    Sleep(120000);
    return 0;
  }
  zapis::дописать(L"wireguard.jsonl", {{"args", zapis::аргументы(argc, argv)}});
  if (режим == L"/installtunnelservice" && argc == 3) {
    if (const auto код = отказПоПросьбе(L"wireguard-install")) return *код;
    return установить(argv[2]);
  }
  if (режим == L"/uninstalltunnelservice" && argc == 3) {
    if (const auto код = отказПоПросьбе(L"wireguard-uninstall")) return *код;
    return снять(argv[2]);
  }
  if (режим == L"/dumplog" && argc == 2) {
    if (const auto код = отказПоПросьбе(L"wireguard-dumplog")) return *код;
    return вывестиЛог();
  }
  return использование();
}
