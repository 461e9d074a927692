// zelk.exe: one executable for every role; the first argument chooses it.
#include <windows.h>
#include <shellapi.h>

#include "konsol.h"
#include "vyvod.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Before anything can load a DLL: an elevated run starts from a folder the
  // user can write, and every DLL loaded from now on (the delay-loaded
  // imports included) comes from System32 only. Present since Windows 8; a
  // system where it fails would load from the program's folder, so no run.
  if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) return 1;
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
  // The tray's end is not a command's result: whoever started it reads nothing from it.
  return protsess::режимЗначка ? 0 : static_cast<int>(статус());
}
