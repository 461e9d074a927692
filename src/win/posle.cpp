#include "win/posle.h"

#include <windows.h>

#include "win/ruchka.h"
#include "win/sistema.h"
#include "win/zadanie.h"

namespace win {

osnova::Готово запуститьПослеНас(const std::string &программа, const std::string &строка,
                                 const std::string &каталог) {
  const std::string что = "не запустилось удаление после выхода";
  // Both ends made uninheritable; the reading end alone is handed over below.
  Ручка чтение, запись;
  if (!CreatePipe(чтение.куда(), запись.куда(), nullptr, 0)) return osnova::Сбой(системная(что));
  if (!SetHandleInformation(чтение.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
    return osnova::Сбой(системная(что));
  SECURITY_ATTRIBUTES наследуемая{sizeof наследуемая, nullptr, TRUE};
  Файл пусто(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &наследуемая,
                         OPEN_EXISTING, 0, nullptr));
  if (!пусто) return osnova::Сбой(системная(что));
  АтрибутыЗапуска список({чтение.get(), пусто.get()}, nullptr);
  STARTUPINFOEXW си{};
  си.StartupInfo.cb = sizeof си;
  си.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  си.StartupInfo.wShowWindow = SW_HIDE;
  си.StartupInfo.hStdInput = чтение.get();
  си.StartupInfo.hStdOutput = пусто.get();
  си.StartupInfo.hStdError = пусто.get();
  си.lpAttributeList = список.get();
  const std::wstring путь = шир(программа), папка = шир(каталог);
  std::wstring командная = L"\"" + путь + L"\" " + шир(строка);
  PROCESS_INFORMATION пи{};
  // It must outlive us even when we run inside a job; a job that forbids
  // leaving it refuses, and the start is made inside (it ends with the job).
  DWORD флаги = CREATE_NO_WINDOW | CREATE_BREAKAWAY_FROM_JOB |
                (список.get() ? EXTENDED_STARTUPINFO_PRESENT : 0);
  bool создан = CreateProcessW(путь.c_str(), командная.data(), nullptr, nullptr, TRUE, флаги,
                               nullptr, папка.c_str(), &си.StartupInfo, &пи);
  if (!создан && GetLastError() == ERROR_ACCESS_DENIED) {
    флаги &= ~static_cast<DWORD>(CREATE_BREAKAWAY_FROM_JOB);
    создан = CreateProcessW(путь.c_str(), командная.data(), nullptr, nullptr, TRUE, флаги, nullptr,
                            папка.c_str(), &си.StartupInfo, &пи);
  }
  if (!создан) return osnova::Сбой(системная(что));
  const Ручка процесс(пи.hProcess), поток(пи.hThread);
  // Held until the process ends: its closing is the signal.
  (void)запись.отдать();
  return {};
}

} // namespace win
