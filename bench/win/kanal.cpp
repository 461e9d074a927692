// The round trip of "opustit" through the helper's pipe when no tunnel exists,
// beside the cost of one `sc query` alone (what the service's own work
// amounts to, next to the pipe and the WireGuard call).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "kanal_klient.h"
#include "komanda_windows.h"
#include "tunnel.h"

namespace {

template <class F> double медианаМс(int раз, F f) {
  std::vector<double> замеры;
  for (int i = 0; i < раз; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    замеры.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(замеры.begin(), замеры.end());
  return замеры[замеры.size() / 2];
}

} // namespace

int main() {
  if (!помощникРаботает()) {
    std::puts("the helper service does not run: zelk service-install first");
    return 1;
  }
  if (const Готово проба = черезКанал("opustit", ""); !проба) {
    std::printf("opustit: %s\n", проба.error().Текст().c_str());
    return 1;
  }
  constexpr int раз = 100;
  const double канал = медианаМс(раз, [] {
    // Timed only: the probe above showed the exchange works.
    (void)черезКанал("opustit", "");
  });
  // The client's own part before a byte is sent: the pipe opened and its
  // server checked to be the service.
  const double открыть = медианаМс(раз, [] {
    if (auto т = открытьКанал(std::chrono::seconds(15))) (void)наДругомКонцеСлужба(т->get());
  });
  const double sc = медианаМс(раз, [] {
    // Timed only: what it says is not the figure.
    (void)общийВывод(команда(системнаяПрограмма("sc"), {"query", службаТуннеля}));
  });
  std::printf(
      "канал: opustit без туннеля %.1f ms (median of %d), sc query alone %.1f ms: ratio %.2f; "
      "the pipe opened and its server checked %.1f ms\n",
      канал, раз, sc, канал / sc, открыть);
  return 0;
}
