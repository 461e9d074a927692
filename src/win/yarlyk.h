// Shell shortcuts (.lnk files).
#pragma once

#include <string>

#include "osnova/oshibka.h"

namespace win {

struct Ярлык {
  std::string путь;     // where the .lnk file goes
  std::string цель;     // the program it starts
  std::string папка;    // its working folder
  std::string описание; // the tooltip
};

// Writes the shortcut, replacing one of the same name.
osnova::Готово сделатьЯрлык(const Ярлык &я);

} // namespace win
