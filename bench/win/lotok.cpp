// The floor of the tray's idle figure: our tray module showing the program's
// icon and nothing else, until it is ended from outside.
#include <windows.h>

#include <cstdio>

#include "win/lotok.h"
#include "znachok_lotka.h"

int main() {
  if (!lotok::ЗадатьЗначок(std::string(значокЛотка()))) return 1;
  lotok::ЗадатьПодсказку("ZELK");
  const auto итог = lotok::Запустить({}, {});
  return итог ? 0 : 2;
}
