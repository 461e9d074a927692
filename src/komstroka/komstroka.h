// Windows command lines: arguments joined so that the program's own splitting
// (CommandLineToArgvW, the C runtime) gives each back unchanged. Two rules
// in use, one per way a program is started.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace komstroka {

// An ordinary start (CreateProcessW): the program and each argument, quoted
// when empty or holding a blank, a tab, a line feed, a vertical tab or a
// quote; inside the quotes, backslashes are doubled only before a quote.
std::string ДляЗапуска(std::string_view программа, const std::vector<std::string> &аргументы);

// The parameters of an elevated run (ShellExecuteExW): the arguments alone,
// each enclosed only when empty or holding a blank or a tab; a quote is
// escaped where it stands, with the backslashes right before it doubled.
std::string ДляПрав(const std::vector<std::string> &аргументы);

// What follows the program's name in a whole command line (GetCommandLineW's
// text), unchanged: the name ends at the closing quote when it opens with one,
// otherwise at the first blank or tab; the blanks after it are dropped.
std::string ПослеПрограммы(std::string_view строка);

} // namespace komstroka
