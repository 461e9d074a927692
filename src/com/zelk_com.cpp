// zelk.com: the console front of zelk.exe. zelk.exe is a graphical program,
// so an interactive console does not wait for it and loses its exit status;
// typing "zelk" finds this console program first (.COM before .EXE), which
// runs zelk.exe beside it with the same arguments and this console's standard
// handles, waits, and ends with its status.
#include <windows.h>

#include <string>

#include "komstroka/komstroka.h"
#include "win/ruchka.h"
#include "win/sistema.h"

namespace {

void сказать(const std::string &текст) {
  const HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  DWORD записано = 0;
  if (h && h != INVALID_HANDLE_VALUE)
    WriteFile(h, текст.data(), static_cast<DWORD>(текст.size()), &записано, nullptr);
}

// Ctrl+C reaches zelk.exe through the console it shares: this front waits for
// it to finish instead of leaving it behind.
BOOL WINAPI неПрерываться(DWORD) {
  return TRUE;
}

} // namespace

int wmain() {
  SetConsoleOutputCP(CP_UTF8);
  const std::string свой = win::свойПуть();
  if (свой.empty()) {
    сказать("zelk.com: не нашёл свой путь\n");
    return 1;
  }
  const std::string программа = win::соединить(win::каталогПути(свой), "zelk.exe");
  std::wstring строка = L"\"" + win::шир(программа) + L"\" " +
                        win::шир(komstroka::ПослеПрограммы(win::узк(GetCommandLineW())));
  STARTUPINFOW си{};
  си.cb = sizeof си;
  си.dwFlags = STARTF_USESTDHANDLES;
  си.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  си.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  си.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION пи{};
  SetConsoleCtrlHandler(неПрерываться, TRUE);
  if (!CreateProcessW(win::шир(программа).c_str(), строка.data(), nullptr, nullptr, TRUE, 0,
                      nullptr, nullptr, &си, &пи)) {
    сказать("zelk.com: не запустился " + программа + ": " + win::текстОшибки(GetLastError()) +
            "\n");
    return 1;
  }
  const win::Ручка процесс(пи.hProcess);
  const win::Ручка нить(пи.hThread);
  WaitForSingleObject(процесс.get(), INFINITE);
  DWORD код = 1;
  if (!GetExitCodeProcess(процесс.get(), &код)) код = 1;
  return static_cast<int>(код);
}
