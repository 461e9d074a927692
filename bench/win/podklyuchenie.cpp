// The wall time of `подключить` against the stand-in service and the WireGuard
// stand-in, with the helper service installed (the everyday road), split into
// the program's own time (CPU of this process, its background tasks included)
// and the rest: waiting on the helper, outside programs, the service manager
// and the network.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../../tests/win/podstavnoy.h"
#include "izmerenie.h"
#include "podklyuchenie.h"
#include "tunnel.h"
#include "uslugi.h"
#include "win/fayly.h"
#include "win/sistema.h"

namespace {} // namespace

int main() {
  // Without the helper, connect would offer it: an elevated run of this very
  // program.
  if (!помощникРаботает()) {
    std::puts("the helper service does not run: zelk service-install first");
    return 1;
  }
  wchar_t врем[MAX_PATH];
  GetTempPathW(MAX_PATH, врем);
  // A fresh profile each run: the stand-in forgets its accounts on reset.
  const std::wstring дом =
      std::wstring(врем) + L"zelk-bench-podklyuchenie-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(дом.c_str(), nullptr);
  SetEnvironmentVariableW(L"APPDATA", дом.c_str());
  SetEnvironmentVariableW(L"LOCALAPPDATA", дом.c_str());
  podstavnoy::сбросить();
  const auto счёт = podstavnoy::учётка();
  if (счёт.is_null()) {
    std::puts("the stand-in service does not answer: scripts/stand-in start");
    return 1;
  }
  if (!войтиПоКоду(счёт["code"].get<std::string>())) {
    std::puts("sign-in against the stand-in failed");
    return 1;
  }
  constexpr int раз = 5;
  std::vector<double> всего, своё;
  for (int i = 0; i < раз; ++i) {
    const double c0 = процессор();
    const auto t0 = std::chrono::steady_clock::now();
    команда_подключить(0);
    всего.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    своё.push_back(процессор() - c0);
  }
  команда_отключить();
  const double в = медиана(всего), с = медиана(своё);
  std::printf("подключить: %.3f s wall (median of %d), own CPU %.3f s, waiting %.3f s (%.0f%%)\n",
              в, раз, с, в - с, 100 * (в - с) / в);
  (void)win::удалитьДерево(win::узк(дом));
  return 0;
}
