#include "win/fayly.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "osnova/format.h"
#include "win/ruchka.h"
#include "win/sistema.h"

namespace win {

osnova::Итог<std::string> прочитатьФайл(const std::string &путь) {
  Файл ф(CreateFileW(шир(путь).c_str(), GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!ф) return osnova::Сбой(системная(osnova::Ф("не удалось прочитать %s", путь)));
  std::string данные;
  char буфер[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(ф.get(), буфер, sizeof буфер, &n, nullptr))
      return osnova::Сбой(системная(osnova::Ф("не удалось прочитать %s", путь)));
    if (n == 0) break;
    данные.append(буфер, n);
  }
  return данные;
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
    return osnova::Сбой(системная(osnova::Ф("не удалось записать %s", путь)));
  return {};
}

osnova::Готово создатьКаталоги(const std::string &путь) {
  std::error_code ош;
  std::filesystem::create_directories(std::filesystem::path(шир(путь)), ош);
  const DWORD атрибуты = GetFileAttributesW(шир(путь).c_str());
  if (атрибуты == INVALID_FILE_ATTRIBUTES || !(атрибуты & FILE_ATTRIBUTE_DIRECTORY))
    return osnova::Сбой(ош ? системная(static_cast<DWORD>(ош.value())) : системная());
  return {};
}

Файл открытьДляДописывания(const std::string &путь) {
  return Файл(CreateFileW(шир(путь).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

void убратьСсылку(const std::string &путь) {
  const DWORD атрибуты = GetFileAttributesW(шир(путь).c_str());
  if (атрибуты == INVALID_FILE_ATTRIBUTES || !(атрибуты & FILE_ATTRIBUTE_REPARSE_POINT)) return;
  // A link to a directory goes with RemoveDirectory, one to a file with DeleteFile;
  // neither touches the target.
  if (!RemoveDirectoryW(шир(путь).c_str())) DeleteFileW(шир(путь).c_str());
}

} // namespace win
