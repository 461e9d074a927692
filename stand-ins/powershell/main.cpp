// Stand-in for PowerShell: records each invocation as one JSON line and answers
// as the files in the record directory tell it.
#include <windows.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>

#include "osnova/tekst.h"

namespace {

std::string узк(const wchar_t *s) {
  return osnova::ИзUTF16(std::u16string_view(reinterpret_cast<const char16_t *>(s)));
}

std::wstring каталогЗаписей() {
  wchar_t буфер[32768];
  const DWORD n = GetEnvironmentVariableW(L"ZELK_ZAPISI", буфер, 32768);
  if (n > 0 && n < 32768) return std::wstring(буфер, n);
  return L"C:\\zelk-zapisi";
}

bool прочесть(const std::wstring &путь, std::string &содержимое) {
  const HANDLE h = CreateFileW(путь.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  char буфер[4096];
  DWORD n = 0;
  while (ReadFile(h, буфер, sizeof буфер, &n, nullptr) && n > 0) содержимое.append(буфер, n);
  CloseHandle(h);
  return true;
}

void дописать(const std::wstring &путь, const std::string &строка) {
  // Appending in one write keeps lines of simultaneous runs whole.
  const HANDLE h = CreateFileW(путь.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD n = 0;
  WriteFile(h, строка.data(), static_cast<DWORD>(строка.size()), &n, nullptr);
  CloseHandle(h);
}

} // namespace

int wmain(int argc, wchar_t **argv) {
  nlohmann::json запись = {{"args", nlohmann::json::array()}, {"script", ""}};
  for (int i = 1; i < argc; ++i) {
    запись["args"].push_back(узк(argv[i]));
    if (i + 1 < argc && _wcsicmp(argv[i], L"-Command") == 0) запись["script"] = узк(argv[i + 1]);
  }
  const std::wstring каталог = каталогЗаписей();
  CreateDirectoryW(каталог.c_str(), nullptr);
  дописать(каталог + L"\\powershell.jsonl",
           запись.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");

  std::string вывод;
  if (прочесть(каталог + L"\\powershell.out", вывод)) {
    DWORD n = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), вывод.data(), static_cast<DWORD>(вывод.size()), &n,
              nullptr);
  }
  std::string код;
  if (прочесть(каталог + L"\\powershell.exit", код)) return std::atoi(код.c_str());
  return 0;
}
