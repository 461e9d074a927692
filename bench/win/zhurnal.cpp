// Appends journal lines as fast as it can: N lines, then prints the seconds.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "win/sistema.h"
#include "zhurnal.h"

int main(int argc, char **argv) {
  const int строк = argc > 1 ? std::atoi(argv[1]) : 20000;
  запуститьЖурнал({"bench"});
  const auto начало = std::chrono::steady_clock::now();
  for (int i = 0; i < строк; ++i) {
    лог("замер: n=%d строка журнала обычной длины, чтобы было похоже на правду", i);
    if (i % 700 == 0) забратьОблако();
  }
  const double с = std::chrono::duration<double>(std::chrono::steady_clock::now() - начало).count();
  std::printf("%.3f\n", с);
  return 0;
}
