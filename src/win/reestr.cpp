/*
 * Reads and writes registry text through the Win32 calls, carrying the value's type beside the
 * text both ways, so that one read and written back stays REG_SZ or REG_EXPAND_SZ.
 */
#include "win/reestr.h"

#include "win/sistema.h"

namespace win {

std::optional<ТекстРеестра> прочитатьТекст(HKEY ключ, const wchar_t *имя) {
  DWORD тип = 0, размер = 0;
  if (RegQueryValueExW(ключ, имя, nullptr, &тип, nullptr, &размер) != ERROR_SUCCESS ||
      (тип != REG_SZ && тип != REG_EXPAND_SZ))
    return std::nullopt;
  // One character more than reported, so that an odd byte count still fits: 11 bytes give 5 + 1
  // characters, 12 bytes.
  std::wstring данные(размер / sizeof(wchar_t) + 1, L'\0');
  размер = static_cast<DWORD>(данные.size() * sizeof(wchar_t));
  if (RegQueryValueExW(ключ, имя, nullptr, &тип, reinterpret_cast<BYTE *>(данные.data()),
                       &размер) != ERROR_SUCCESS)
    return std::nullopt;
  данные.resize(размер / sizeof(wchar_t));
  // Stored with or without its terminator (or several): the text ends at the first.
  if (const size_t н = данные.find(L'\0'); н != std::wstring::npos) данные.resize(н);
  return ТекстРеестра{std::move(данные), тип};
}

osnova::Готово записатьТекст(HKEY ключ, const wchar_t *имя, const ТекстРеестра &значение) {
  // The size is in bytes and counts the terminator: "abc" goes out as 8.
  const LONG код = RegSetValueExW(
      ключ, имя, 0, значение.тип, reinterpret_cast<const BYTE *>(значение.данные.c_str()),
      static_cast<DWORD>((значение.данные.size() + 1) * sizeof(wchar_t)));
  if (код != ERROR_SUCCESS) return osnova::Сбой(системная(static_cast<DWORD>(код)));
  return {};
}

} // namespace win
