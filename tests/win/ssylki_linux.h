// Linux symbolic links inside the prefix, for the tests of link handling. Wine
// makes no Windows links (CreateSymbolicLinkW succeeds and makes nothing), but
// it shows a Linux link as a reparse point by its path, and it opens one as its
// target even when asked for the link itself: a delete or rename through such
// a handle lands on the target. The links are made and removed by the Linux
// programs, started through Wine's own start of Unix programs.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>

#include "win/fayly.h"
#include "win/ozhidanie.h"
#include "win/sistema.h"

namespace ssylki {

// The Linux path of a Windows path; empty outside Wine.
inline std::string путьLinux(const std::string &путь) {
  using Функция = char *(WINAPI *)(const wchar_t *);
  const auto функция = reinterpret_cast<Функция>(reinterpret_cast<void *>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!функция) return {};
  char *имя = функция(win::шир(путь).c_str());
  if (!имя) return {};
  std::string итог(имя);
  HeapFree(GetProcessHeap(), 0, имя);
  return итог;
}

// Starts the Linux program /bin/ИМЯ with the arguments (no quote or blank in
// them). Wine hands back no handle of a Linux process to wait on: the caller
// waits for what the program does.
inline bool запуститьLinux(const std::wstring &имя, const std::string &аргументы) {
  const std::wstring программа = L"Z:\\bin\\" + имя;
  std::wstring строка = имя + L" " + win::шир(аргументы);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(программа.c_str(), строка.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &si, &pi))
    return false;
  // Neither is a handle here; closing them is harmless either way.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

inline bool этоСсылкаПоИмени(const std::string &путь) {
  const DWORD атрибуты = GetFileAttributesW(win::шир(путь).c_str());
  return атрибуты != INVALID_FILE_ATTRIBUTES && (атрибуты & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Under Wine, where Linux links can be made.
inline bool естьLinux() {
  return !путьLinux("C:\\").empty();
}

// A Linux link at ссылка to цель (both Windows paths); false when none could
// be made.
inline bool сделать(const std::string &цель, const std::string &ссылка) {
  const std::string куда = путьLinux(цель), где = путьLinux(ссылка);
  return !куда.empty() && !где.empty() && запуститьLinux(L"ln", "-s " + куда + " " + где) &&
         win::ждатьПока([&] { return этоСсылкаПоИмени(ссылка); }, std::chrono::seconds(10),
                        std::chrono::milliseconds(20));
}

// A Linux link at ссылка to the file цель. Wine shows such a link as the file
// itself by every call, so it is waited for by its name's presence.
inline bool сделатьНаФайл(const std::string &цель, const std::string &ссылка) {
  const std::string куда = путьLinux(цель), где = путьLinux(ссылка);
  return !куда.empty() && !где.empty() && запуститьLinux(L"ln", "-s " + куда + " " + где) &&
         win::ждатьПока([&] { return win::естьПуть(ссылка); }, std::chrono::seconds(10),
                        std::chrono::milliseconds(20));
}

// Removes a link to a file the Linux way (a Win32 delete deletes its target).
inline void убратьНаФайл(const std::string &ссылка) {
  const std::string где = путьLinux(ссылка);
  if (!где.empty() && запуститьLinux(L"rm", "-f " + где))
    win::ждатьПока([&] { return !win::естьПуть(ссылка); }, std::chrono::seconds(10),
                   std::chrono::milliseconds(20));
}

// Removes the link itself, the Linux way.
inline void убрать(const std::string &ссылка) {
  const std::string где = путьLinux(ссылка);
  if (!где.empty() && запуститьLinux(L"rm", "-f " + где))
    win::ждатьПока([&] { return !этоСсылкаПоИмени(ссылка); }, std::chrono::seconds(10),
                   std::chrono::milliseconds(20));
}

} // namespace ssylki
