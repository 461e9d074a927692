#include "win/vybor.h"

#include <windows.h>
#include <commdlg.h>

#include "win/sistema.h"

namespace win {

std::string выбратьФайл(const std::string &заголовок,
                        const std::vector<std::pair<std::string, std::string>> &фильтры) {
  // Each text ends in a NUL, the list in a second one.
  std::wstring фильтр;
  for (const auto &[имя, шаблон] : фильтры) {
    фильтр += шир(имя);
    фильтр += L'\0';
    фильтр += шир(шаблон);
    фильтр += L'\0';
  }
  фильтр += L'\0';
  const std::wstring титул = шир(заголовок);
  wchar_t файл[1024] = {};
  OPENFILENAMEW о{};
  о.lStructSize = sizeof о; // 136 on 64-bit Windows
  о.lpstrFilter = фильтр.c_str();
  о.lpstrFile = файл;
  о.nMaxFile = std::size(файл);
  о.lpstrTitle = титул.c_str();
  о.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR; // 0x1808
  if (!GetOpenFileNameW(&о)) return {};
  return узк(файл);
}

} // namespace win
