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

} // namespace komstroka
