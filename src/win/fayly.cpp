#include "win/fayly.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "osnova/format.h"
#include "win/ozhidanie.h"
#include "win/ruchka.h"
#include "win/sistema.h"

namespace win {

const osnova::Ошибка нетФайла = osnova::Ошибка::Особая("файла нет");

namespace {

using osnova::Ф;

bool кодНетФайла(DWORD код) {
  return код == ERROR_FILE_NOT_FOUND || код == ERROR_PATH_NOT_FOUND;
}

// The error of a failed call on a path: "что: system text", and нетФайла
// among its causes when the path does not exist.
osnova::Ошибка ошибкаПути(std::string_view что, DWORD код = GetLastError()) {
  osnova::Ошибка о = системная(что, код);
  return кодНетФайла(код) ? std::move(о).СПричиной(нетФайла) : о;
}

// A held file: the target being replaced is open elsewhere or is a running
// program's image. Such a state passes by itself.
bool занят(DWORD код) {
  return код == ERROR_SHARING_VIOLATION || код == ERROR_LOCK_VIOLATION ||
         код == ERROR_ACCESS_DENIED;
}

bool этоКаталог(const std::wstring &путь) {
  const DWORD атрибуты = GetFileAttributesW(путь.c_str());
  return атрибуты != INVALID_FILE_ATTRIBUTES && (атрибуты & FILE_ATTRIBUTE_DIRECTORY);
}

std::int64_t наносекунды() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// ---- deleting without following links ----

// The path itself, never what a link points to.
constexpr DWORD безСсылок = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;

// Deletes what the handle holds when the handle closes. The name goes at once
// where the system allows it (POSIX semantics), so that a directory emptied
// while others still hold its files can go too.
bool пометитьНаУдаление(HANDLE h) {
  // FileDispositionInfoEx with FILE_DISPOSITION_FLAG_DELETE and
  // FILE_DISPOSITION_FLAG_POSIX_SEMANTICS (Windows 10 1607), which the headers
  // declare only for newer targets than ours.
  constexpr auto диспозицияEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
  struct {
    DWORD Flags;
  } сразу{0x1 | 0x2};
  if (SetFileInformationByHandle(h, диспозицияEx, &сразу, sizeof сразу)) return true;
  FILE_DISPOSITION_INFO обычно{TRUE};
  return SetFileInformationByHandle(h, FileDispositionInfo, &обычно, sizeof обычно);
}

// The entries of the directory the handle holds (opened with
// FILE_LIST_DIRECTORY): read through the handle itself, so that they are the
// entries of that very directory, whatever its path names meanwhile.
osnova::Итог<std::vector<ЗаписьКаталога>> записиКаталога(HANDLE каталог) {
  std::vector<ЗаписьКаталога> записи;
  alignas(8) char буфер[65536];
  for (;;) {
    if (!GetFileInformationByHandleEx(каталог, FileIdBothDirectoryInfo, буфер, sizeof буфер)) {
      if (GetLastError() == ERROR_NO_MORE_FILES) return записи;
      return osnova::Сбой(системная());
    }
    for (const char *п = буфер;;) {
      const auto *з = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO *>(п);
      const std::wstring_view имя(з->FileName, з->FileNameLength / sizeof(wchar_t));
      if (имя != L"." && имя != L"..") {
        const auto время = static_cast<ULONGLONG>(з->LastWriteTime.QuadPart);
        записи.push_back({узк(имя), з->FileAttributes,
                          FILETIME{static_cast<DWORD>(время), static_cast<DWORD>(время >> 32)}});
      }
      if (з->NextEntryOffset == 0) break;
      п += з->NextEntryOffset;
    }
  }
}

} // namespace

bool ссылкаОткрытаНеСама(const std::wstring &путь, HANDLE ручка) {
  const DWORD поИмени = GetFileAttributesW(путь.c_str());
  BY_HANDLE_FILE_INFORMATION сведения{};
  if (!GetFileInformationByHandle(ручка, &сведения)) return true;
  return поИмени != INVALID_FILE_ATTRIBUTES && (поИмени & FILE_ATTRIBUTE_REPARSE_POINT) &&
         !(сведения.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

osnova::Готово удалитьОткрытое(HANDLE ручка) {
  if (!пометитьНаУдаление(ручка)) return osnova::Сбой(системная());
  return {};
}

osnova::Готово переименоватьОткрытое(HANDLE ручка, const std::string &новый) {
  const std::wstring имя = шир(новый);
  std::vector<unsigned char> буфер(sizeof(FILE_RENAME_INFO) + имя.size() * sizeof(wchar_t));
  auto *сведения = reinterpret_cast<FILE_RENAME_INFO *>(буфер.data());
  сведения->ReplaceIfExists = FALSE;
  сведения->RootDirectory = nullptr;
  сведения->FileNameLength = static_cast<DWORD>(имя.size() * sizeof(wchar_t));
  std::copy(имя.begin(), имя.end(), сведения->FileName);
  if (!SetFileInformationByHandle(ручка, FileRenameInfo, сведения,
                                  static_cast<DWORD>(буфер.size())))
    return osnova::Сбой(системная());
  return {};
}

namespace {

bool тотЖе(const BY_HANDLE_FILE_INFORMATION &а, const BY_HANDLE_FILE_INFORMATION &б) {
  return а.dwVolumeSerialNumber == б.dwVolumeSerialNumber && а.nFileIndexHigh == б.nFileIndexHigh &&
         а.nFileIndexLow == б.nFileIndexLow;
}

osnova::Готово удалитьПуть(const std::string &путь, bool дерево) {
  const std::string что = Ф("не удалось удалить %s", путь);
  const std::wstring w = шир(путь);
  Файл ф(CreateFileW(w.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     безСсылок, nullptr));
  if (!ф) {
    const DWORD код = GetLastError();
    if (кодНетФайла(код)) return {};
    return osnova::Сбой(ошибкаПути(что, код));
  }
  BY_HANDLE_FILE_INFORMATION сведения{};
  if (!GetFileInformationByHandle(ф.get(), &сведения)) return osnova::Сбой(системная(что));
  if (ссылкаОткрытаНеСама(w, ф.get()))
    return osnova::СбойФ("%s: ссылка открылась как то, на что ведёт", что);
  const bool каталог = (сведения.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                       !(сведения.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  if (каталог && !дерево) return osnova::СбойФ("%s: это каталог", что);
  if (каталог) {
    // Held again, sharing only reading while its content goes: nobody can
    // rename it, write into it or make it a link meanwhile. It must still be
    // the directory seen above.
    ф.сбросить();
    Файл держать(CreateFileW(w.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY,
                             FILE_SHARE_READ, nullptr, OPEN_EXISTING, безСсылок, nullptr));
    if (!держать) return osnova::Сбой(системная(что));
    BY_HANDLE_FILE_INFORMATION снова{};
    if (!GetFileInformationByHandle(держать.get(), &снова)) return osnova::Сбой(системная(что));
    if (!тотЖе(сведения, снова) || (снова.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      return osnova::СбойФ("%s: каталог подменили", что);
    ф = std::move(держать);
    const auto записи = записиКаталога(ф.get());
    if (!записи) return osnova::СбойФ("%s: %w", что, записи.error());
    osnova::Готово итог;
    for (const ЗаписьКаталога &з : *записи)
      if (auto у = удалитьПуть(соединить(путь, з.имя), true); !у && итог) итог = у;
    if (!итог) return итог;
  }
  // A link goes as itself: the handle was opened on the link, not its target.
  if (!пометитьНаУдаление(ф.get())) return osnova::Сбой(системная(что));
  return {};
}

} // namespace

osnova::Итог<std::string> прочитатьФайл(const std::string &путь) {
  const std::string что = Ф("не удалось прочитать %s", путь);
  Файл ф(CreateFileW(шир(путь).c_str(), GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!ф) return osnova::Сбой(ошибкаПути(что));
  auto данные = прочитатьВсё(ф.get());
  if (!данные) {
    const auto *код = данные.error().Данные<КодСистемы>();
    return osnova::Сбой(системная(что, код ? код->код : ERROR_READ_FAULT));
  }
  return данные;
}

osnova::Итог<std::string> прочитатьВсё(HANDLE h, std::size_t предел) {
  std::string данные;
  std::string буфер(std::min<std::size_t>(предел, 1u << 16), '\0');
  while (данные.size() < предел) {
    const auto n = прочитатьЧасть(h, буфер.data(), std::min(буфер.size(), предел - данные.size()));
    if (!n) return osnova::Сбой(n.error());
    if (*n == 0) break;
    данные.append(буфер.data(), *n);
  }
  return данные;
}

osnova::Итог<std::size_t> прочитатьЧасть(HANDLE h, char *буфер, std::size_t n) {
  DWORD прочитано = 0;
  if (!ReadFile(h, буфер, static_cast<DWORD>(std::min<std::size_t>(n, 1u << 20)), &прочитано,
                nullptr))
    return osnova::Сбой(системная());
  return прочитано;
}

osnova::Готово записатьВсё(HANDLE h, std::string_view данные) {
  while (!данные.empty()) {
    const DWORD порция = static_cast<DWORD>(std::min<size_t>(данные.size(), 1u << 20));
    DWORD записано = 0;
    if (!WriteFile(h, данные.data(), порция, &записано, nullptr)) return osnova::Сбой(системная());
    if (записано == 0) return osnova::Сбой(системная(ERROR_WRITE_FAULT));
    данные.remove_prefix(записано);
  }
  return {};
}

osnova::Готово записатьФайл(const std::string &путь, std::string_view данные) {
  Файл ф(CreateFileW(шир(путь).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!ф || !записатьВсё(ф.get(), данные))
    return osnova::Сбой(системная(Ф("не удалось записать %s", путь)));
  return {};
}

osnova::Готово заменитьФайл(const std::string &путь, std::string_view данные) {
  const std::string новый =
      Ф("%s.%d.%d.tmp", путь, static_cast<std::int64_t>(GetCurrentProcessId()), наносекунды());
  const std::wstring wПуть = шир(путь), wНовый = шир(новый);
  {
    // CREATE_NEW: a file somebody else made under this name is never written.
    Файл ф(CreateFileW(wНовый.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr));
    if (!ф) return osnova::Сбой(ошибкаПути(Ф("не удалось создать файл %s", новый)));
    osnova::Готово г = записатьВсё(ф.get(), данные);
    if (!г) {
      const auto *код = г.error().Данные<КодСистемы>();
      г = osnova::Сбой(
          системная(Ф("не удалось записать %s", новый), код ? код->код : ERROR_WRITE_FAULT));
    }
    if (г && !FlushFileBuffers(ф.get()))
      г = osnova::Сбой(системная(Ф("не удалось сбросить на диск %s", новый)));
    if (!г) {
      ф.сбросить();
      DeleteFileW(wНовый.c_str());
      return г;
    }
  }
  bool заменён = false;
  DWORD код = ERROR_SUCCESS;
  ждатьПока(
      [&] {
        заменён = MoveFileExW(wНовый.c_str(), wПуть.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        код = заменён ? ERROR_SUCCESS : GetLastError();
        return заменён || !занят(код);
      },
      std::chrono::seconds(5), std::chrono::milliseconds(500));
  if (!заменён) {
    const osnova::Ошибка о = системная(Ф("не удалось заменить файл %s", путь), код);
    DeleteFileW(wНовый.c_str());
    return osnova::Сбой(о);
  }
  // The rename itself is made durable by flushing the directory; where the
  // system does not allow that, the replace has still succeeded.
  Файл д(CreateFileW(шир(каталогПути(путь)).c_str(), GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (д) FlushFileBuffers(д.get());
  return {};
}

bool естьПуть(const std::string &путь) {
  return GetFileAttributesW(шир(путь).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool естьФайл(const std::string &путь) {
  const DWORD атрибуты = GetFileAttributesW(шир(путь).c_str());
  return атрибуты != INVALID_FILE_ATTRIBUTES && !(атрибуты & FILE_ATTRIBUTE_DIRECTORY);
}

osnova::Готово создатьКаталоги(const std::string &путь) {
  const std::wstring w = шир(путь);
  if (этоКаталог(w)) return {};
  const std::string родитель = каталогПути(путь);
  // Up to the root: a drive ("C:", "C:\") or a path without a parent is not made.
  if (!родитель.empty() && родитель != путь && родитель.back() != ':' && родитель.back() != '\\')
    if (auto г = создатьКаталоги(родитель); !г) return г;
  if (CreateDirectoryW(w.c_str(), nullptr)) return {};
  const DWORD код = GetLastError();
  if (код == ERROR_ALREADY_EXISTS && этоКаталог(w)) return {};
  return osnova::Сбой(ошибкаПути(Ф("не удалось создать каталог %s", путь), код));
}

Файл открытьДляДописывания(const std::string &путь) {
  return Файл(CreateFileW(шир(путь).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

osnova::Готово удалитьФайл(const std::string &путь) {
  return удалитьПуть(путь, false);
}

osnova::Готово удалитьДерево(const std::string &путь) {
  return удалитьПуть(путь, true);
}

std::vector<ЗаписьКаталога> содержимоеКаталога(const std::string &каталог) {
  const Файл ф(CreateFileW(шир(каталог).c_str(), FILE_LIST_DIRECTORY,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!ф) return {};
  return записиКаталога(ф.get()).value_or(std::vector<ЗаписьКаталога>{});
}

osnova::Итог<std::vector<ЗаписьКаталога>> содержимоеОткрытого(HANDLE каталог) {
  return записиКаталога(каталог);
}

void убратьСсылку(const std::string &путь) {
  Файл ф(CreateFileW(шир(путь).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     безСсылок, nullptr));
  BY_HANDLE_FILE_INFORMATION сведения{};
  if (!ф || !GetFileInformationByHandle(ф.get(), &сведения) ||
      !(сведения.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      ссылкаОткрытаНеСама(шир(путь), ф.get()))
    return;
  // Opened as the link itself: deleting it leaves the target alone.
  пометитьНаУдаление(ф.get());
}

} // namespace win
