// Text quoted for PowerShell command lines: inside single quotes nothing expands, and
// PowerShell takes any of five quote characters as the closing one.
#pragma once

#include <string>
#include <string_view>

namespace obolochka {

// The text for use between single quotes: the quotes U+0027, U+2018, U+2019, U+201A
// and U+201B doubled, NUL dropped, an invalid UTF-8 byte replaced by U+FFFD.
std::string Внутри(std::string_view s);

// A single-quoted PowerShell string literal holding s.
std::string Кавычки(std::string_view s);

} // namespace obolochka
