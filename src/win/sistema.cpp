/*
 * Converts text between UTF-8 and the system's UTF-16, turns system error codes into error values,
 * and finds folders and paths. The other functions pass their text through шир and узк, and both
 * forms of системная take their wording from текстОшибки and attach the numeric code.
 * известнаяПапка looks at the process-wide overrides before it asks the shell. Failed lookups give
 * empty text, except in системныйКаталог, which falls back to a fixed path.
 */
#include "win/sistema.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <map>
#include <memory>
#include <mutex>

#include "osnova/format.h"
#include "osnova/tekst.h"
#include "win/ruchka.h"

namespace win {

std::wstring шир(std::string_view s) {
  const std::u16string u = osnova::ВUTF16(s);
  // wchar_t is 16 bits on Windows, so the units are copied one for one, surrogate pairs included.
  return std::wstring(u.begin(), u.end());
}

std::string узк(std::wstring_view s) {
  return osnova::ИзUTF16(
      std::u16string_view(reinterpret_cast<const char16_t *>(s.data()), s.size()));
}

std::string текстОшибки(DWORD код) {
  Локальная<wchar_t> буфер;
  // With ALLOCATE_BUFFER the buffer argument receives the address of the text.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, код, 0, reinterpret_cast<wchar_t *>(буфер.куда()), 0, nullptr);
  std::string текст;
  if (n && буфер) текст = std::string(osnova::Обрезать(узк(std::wstring_view(буфер.get(), n))));
  // A code the system has no text for still gives a message with its number.
  if (текст.empty()) текст = osnova::Ф("системная ошибка %d", static_cast<unsigned long>(код));
  return текст;
}

osnova::Ошибка системная(std::string_view что, DWORD код) {
  return osnova::Ошибка(osnova::Ф("%s: %s", что, текстОшибки(код))).СДанными(КодСистемы{код});
}

osnova::Ошибка системная(DWORD код) {
  return osnova::Ошибка(текстОшибки(код)).СДанными(КодСистемы{код});
}

std::string переменная(const char *имя) {
  const std::wstring w = шир(имя);
  // Called with no buffer it returns the size with the terminator, the second call the length
  // without it: for "abc" n is 4 and m is 3. An m of n or more means the value grew in between,
  // and the result is empty.
  const DWORD n = GetEnvironmentVariableW(w.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring значение(n, L'\0');
  const DWORD m = GetEnvironmentVariableW(w.c_str(), значение.data(), n);
  if (m == 0 || m >= n) return {};
  значение.resize(m);
  return узк(значение);
}

namespace {

struct Подмены {
  std::mutex замок;
  std::map<Папка, std::string> пути;
};

Подмены &подмены() {
  // Built on first use, which the language makes thread-safe; the map itself is touched only under
  // замок.
  static Подмены п;
  return п;
}

const KNOWNFOLDERID &идПапки(Папка папка) {
  switch (папка) {
  case Папка::ОбщиеДанные:
    return FOLDERID_ProgramData;
  case Папка::Программы:
    return FOLDERID_ProgramFiles;
  case Папка::Программы32:
    return FOLDERID_ProgramFilesX86;
  case Папка::Роуминг:
    return FOLDERID_RoamingAppData;
  case Папка::РабочийСтол:
    return FOLDERID_Desktop;
  case Папка::Локальные:
    break;
  }
  return FOLDERID_LocalAppData;
}

struct ОсвободитьСом {
  void operator()(wchar_t *p) const { CoTaskMemFree(p); }
};

} // namespace

std::string известнаяПапка(Папка папка) {
  {
    // The block ends the lock before the shell is asked.
    Подмены &п = подмены();
    std::lock_guard з(п.замок);
    if (const auto и = п.пути.find(папка); и != п.пути.end()) return и->second;
  }
  wchar_t *путь = nullptr;
  // DONT_VERIFY gives the path without checking that the folder exists, so a caller may get one
  // still to be created.
  const HRESULT итог = SHGetKnownFolderPath(идПапки(папка), KF_FLAG_DONT_VERIFY, nullptr, &путь);
  // Taken over before the result is checked, because the buffer is to be freed whether or not the
  // call succeeded.
  const std::unique_ptr<wchar_t, ОсвободитьСом> владелец(путь);
  if (FAILED(итог) || !путь) return {};
  return узк(путь);
}

void подменитьПапку(Папка папка, std::string путь) {
  Подмены &п = подмены();
  std::lock_guard з(п.замок);
  if (путь.empty())
    п.пути.erase(папка);
  else
    п.пути[папка] = std::move(путь);
}

std::string свойПуть() {
  std::wstring путь(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, путь.data(), static_cast<DWORD>(путь.size()));
    if (n == 0) return {};
    // A truncated path fills the buffer and returns its full size, so only a smaller n is a whole
    // path; otherwise the buffer doubles, 260 to 520 and on.
    if (n < путь.size()) {
      путь.resize(n);
      return узк(путь);
    }
    путь.resize(путь.size() * 2);
  }
}

std::string системныйКаталог() {
  wchar_t буфер[MAX_PATH];
  const UINT n = GetSystemDirectoryW(буфер, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return "C:\\Windows\\System32";
  return узк(std::wstring_view(буфер, n));
}

std::string соединить(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  std::string s(a);
  if (s.back() != '\\' && s.back() != '/') s += '\\';
  return s + std::string(b);
}

std::string каталогПути(std::string_view путь) {
  // Either slash counts, and the last one is dropped: "C:\a\b.txt" gives "C:\a", a bare file name
  // gives empty text.
  const size_t p = путь.find_last_of("\\/");
  if (p == std::string_view::npos) return {};
  return std::string(путь.substr(0, p));
}

} // namespace win
