// Text values of the registry: read with their type, written with the one given.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "osnova/oshibka.h"

namespace win {

struct ТекстРеестра {
  std::wstring данные;
  DWORD тип = REG_SZ; // REG_SZ or REG_EXPAND_SZ
};

// The value as stored (not expanded); nothing when it is absent or not text.
std::optional<ТекстРеестра> прочитатьТекст(HKEY ключ, const wchar_t *имя);
osnova::Готово записатьТекст(HKEY ключ, const wchar_t *имя, const ТекстРеестра &значение);

} // namespace win
