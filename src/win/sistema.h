// Wide text at the system boundary, system errors as the program's error
// value, and the few paths every role needs.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "osnova/oshibka.h"

namespace win {

std::wstring шир(std::string_view s);
std::string узк(std::wstring_view s);

// The system's text for an error code, trimmed.
std::string текстОшибки(DWORD код);
// The error of the last failed call, as "что: system text".
osnova::Ошибка системная(std::string_view что, DWORD код = GetLastError());
// The error value with the system's text only.
osnova::Ошибка системная(DWORD код = GetLastError());

// The error code carried by an error made by системная, if any.
struct КодСистемы {
  DWORD код;
};

std::string переменная(const char *имя);

// Folders the system's known-folder lookup names. Never from the environment:
// an elevated process and the service get the user's variables, which the
// user sets as they like.
enum class Папка { ОбщиеДанные, Программы, Программы32, Роуминг, Локальные, РабочийСтол };
// The folder's path; empty when the system names none.
std::string известнаяПапка(Папка папка);
// Tests put a folder of this process elsewhere (empty: the system's again).
void подменитьПапку(Папка папка, std::string путь);
// The full path of the running executable; empty on failure.
std::string свойПуть();
std::string системныйКаталог();
// Joins with a backslash, not doubling one that is already there.
std::string соединить(std::string_view a, std::string_view b);
std::string каталогПути(std::string_view путь);

} // namespace win
