// What every stand-in program shares: the record directory (ZELK_ZAPISI, else
// C:\zelk-zapisi), reading the files that steer it, and appending one JSON
// line per run.
#pragma once

#include <windows.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>

#include "osnova/tekst.h"

namespace zapis {

inline std::string узк(const wchar_t *s) {
  return osnova::ИзUTF16(std::u16string_view(reinterpret_cast<const char16_t *>(s)));
}

inline std::wstring каталог() {
  wchar_t буфер[32768];
  const DWORD n = GetEnvironmentVariableW(L"ZELK_ZAPISI", буфер, 32768);
  std::wstring к = n > 0 && n < 32768 ? std::wstring(буфер, n) : L"C:\\zelk-zapisi";
  CreateDirectoryW(к.c_str(), nullptr);
  return к;
}

inline bool прочесть(const std::wstring &имя, std::string &содержимое) {
  const std::wstring путь = каталог() + L"\\" + имя;
  const HANDLE h = CreateFileW(путь.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  char буфер[4096];
  DWORD n = 0;
  while (ReadFile(h, буфер, sizeof буфер, &n, nullptr) && n > 0) содержимое.append(буфер, n);
  CloseHandle(h);
  return true;
}

// Appends the line to the file in one write, so that simultaneous runs leave
// whole lines.
inline void дописатьСтроку(const std::wstring &путь, const std::string &строка) {
  const HANDLE h = CreateFileW(путь.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD n = 0;
  WriteFile(h, строка.data(), static_cast<DWORD>(строка.size()), &n, nullptr);
  CloseHandle(h);
}

// Appends the record as one JSON line to the file in the record directory.
inline void дописать(const std::wstring &имя, const nlohmann::json &запись) {
  дописатьСтроку(каталог() + L"\\" + имя,
                 запись.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

inline nlohmann::json аргументы(int argc, wchar_t **argv) {
  nlohmann::json а = nlohmann::json::array();
  for (int i = 1; i < argc; ++i) а.push_back(узк(argv[i]));
  return а;
}

// The exit status the test asked for in NAME.exit, else 0; NAME.out is printed.
inline int ответить(const std::wstring &имя) {
  std::string вывод;
  if (прочесть(имя + L".out", вывод)) {
    DWORD n = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), вывод.data(), static_cast<DWORD>(вывод.size()), &n,
              nullptr);
  }
  std::string код;
  return прочесть(имя + L".exit", код) ? std::atoi(код.c_str()) : 0;
}

} // namespace zapis
