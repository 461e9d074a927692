// zelk.exe: one executable for every role; the first argument chooses it.
#include <windows.h>
#include <shellapi.h>

#include "konsol.h"
#include "win/sistema.h"
#include "zhurnal.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  поставитьФильтрСбоев();
  заполнитьТаблицуКоманд();
  объявитьDPI();
  int n = 0;
  wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &n);
  Аргументы аргументы;
  for (int i = 1; argv && i < n; ++i) аргументы.push_back(win::узк(argv[i]));
  if (argv) LocalFree(argv);
  точкаВхода(аргументы);
  return 0;
}
