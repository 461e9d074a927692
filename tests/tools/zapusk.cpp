// Test launcher: sets environment variables, then runs a program with the
// same standard streams and exits with its status. Wine fills the profile
// variables (APPDATA, LOCALAPPDATA, ...) of a process started from Linux
// itself, so a scenario that wants a user of its own sets them here.
// With --bez-administratorov the program runs with the Administrators group
// for deny only, as an ordinary user's filtered token has it.
// Usage: zapusk [--bez-administratorov] NAME=VALUE... -- PROGRAM ARGS...
#include <windows.h>

#include <string>

namespace {

std::wstring вКавычках(const std::wstring &a) {
  if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) return a;
  std::wstring s = L"\"";
  size_t косых = 0;
  for (wchar_t c : a) {
    if (c == L'\\') {
      ++косых;
      continue;
    }
    s.append(c == L'"' ? косых * 2 + 1 : косых, L'\\');
    косых = 0;
    s += c;
  }
  s.append(косых * 2, L'\\');
  return s + L"\"";
}

// This process's token with the Administrators group for deny only.
HANDLE безАдминистраторов() {
  HANDLE свой = nullptr, урезанный = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &свой)) return nullptr;
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD размер = sizeof sid;
  SID_AND_ATTRIBUTES без{sid, 0};
  if (CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &размер))
    CreateRestrictedToken(свой, 0, 1, &без, 0, nullptr, 0, nullptr, &урезанный);
  CloseHandle(свой);
  return урезанный;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
  int i = 1;
  HANDLE жетон = nullptr;
  if (i < argc && std::wstring(argv[i]) == L"--bez-administratorov") {
    if (!(жетон = безАдминистраторов())) return 124;
    ++i;
  }
  for (; i < argc && std::wstring(argv[i]) != L"--"; ++i) {
    const std::wstring пара = argv[i];
    const size_t p = пара.find(L'=');
    if (p == std::wstring::npos) return 120;
    SetEnvironmentVariableW(пара.substr(0, p).c_str(), пара.substr(p + 1).c_str());
  }
  if (++i >= argc) return 121;
  std::wstring строка;
  for (int k = i; k < argc; ++k) строка += (k > i ? L" " : L"") + вКавычках(argv[k]);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  if (!(жетон ? CreateProcessAsUserW(жетон, argv[i], строка.data(), nullptr, nullptr, TRUE, 0,
                                     nullptr, nullptr, &si, &pi)
              : CreateProcessW(argv[i], строка.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                               &si, &pi)))
    return 122;
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD код = 123;
  GetExitCodeProcess(pi.hProcess, &код);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(код);
}
