// zelk.exe: one executable for every role; the first argument chooses it.
#include <windows.h>
#include <shellapi.h>

#include "konsol.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  завестиЧасы();
  поставитьФильтрСбоев();
  поставитьХуки();
  заполнитьТаблицуКоманд();
  объявитьDPI();
  int n = 0;
  const win::Локальная<wchar_t *> argv(CommandLineToArgvW(GetCommandLineW(), &n));
  Аргументы аргументы;
  for (int i = 1; argv && i < n; ++i) аргументы.push_back(win::узк(argv.get()[i]));
  точкаВхода(аргументы);
  return 0;
}
