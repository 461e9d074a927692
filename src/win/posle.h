// A program that runs on after this process has ended, and learns of that end.
#pragma once

#include <string>

#include "osnova/oshibka.h"

namespace win {

// Starts программа (a full path) with the command line строка, hidden, in the
// folder каталог, outside any job of ours. Its standard input is the reading
// end of a pipe whose writing end only this process holds, never inherited
// by anybody: the program reads the end of its input once this process has
// ended, however it ends (an orderly exit, a crash, a kill), and not before.
osnova::Готово запуститьПослеНас(const std::string &программа, const std::string &строка,
                                 const std::string &каталог);

} // namespace win
