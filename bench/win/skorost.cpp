// The speed test's download against a bare libcurl loop on the same endpoint
// (the stand-in service's /v1/speed/down on the first base), in turns: the
// rate of each, rated by the same arithmetic (zamer's reading window), as
// medians of repeated runs, and the CPU time this process spends per GiB
// received. Both run in this one process, on the same TLS stack.
#include <windows.h>

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../../tests/win/podstavnoy.h"
#include "izmerenie.h"
#include "operacii.h"
#include "po_adresu.h"
#include "skorost.h"
#include "zamer/zamer.h"

namespace {

struct Голый {
  zamer::Чтение чтение;
  bool начато = false;
};

size_t голыйПриём(char *, size_t, size_t n, void *п) {
  auto *г = static_cast<Голый *>(п);
  const auto сейчас = zamer::Часы::now();
  if (!г->начато) {
    // curl's first piece comes right after the head.
    г->начато = true;
    г->чтение.t0 = сейчас;
  }
  return г->чтение.Учесть(static_cast<std::int64_t>(n), сейчас) ? n : 0;
}

// The floor: libcurl's defaults, the same request, the same reading window.
Принято голыйЗамер(const std::string &url, const std::string &token) {
  const ЗапросCurl владелец(curl_easy_init());
  CURL *h = владелец.get();
  const std::string авторизация = "Authorization: Bearer " + token;
  const ЗаголовкиCurl заголовки(curl_slist_append(nullptr, авторизация.c_str()));
  Голый г;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, заголовки.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, голыйПриём);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &г);
  curl_easy_perform(h);
  return {.мбит = г.чтение.Скорость(zamer::Часы::now()), .байт = г.чтение.всего};
}

} // namespace

int main() {
  constexpr int раз = 15;
  podstavnoy::сбросить();
  const auto счёт = podstavnoy::учётка();
  if (счёт.is_null()) {
    std::puts("the stand-in service does not answer: scripts/stand-in start");
    return 1;
  }
  const auto вход =
      apiLink(счёт["code"].get<std::string>(), "замер (Windows)", std::string(32, 'e'));
  if (!вход) {
    std::printf("sign-in failed: %s\n", вход.error().Текст().c_str());
    return 1;
  }
  const std::string token = вход->токен;
  запомнитьБазу("");
  const std::string url = базаAPI() + "/v1/speed/down?mb=64";
  // Both once untimed: connections, TLS sessions and the stand-in warm.
  if (const auto п = приёмЗамера(token); !п) {
    std::printf("the speed test failed: %s\n", п.error().Текст().c_str());
    return 1;
  }
  (void)голыйЗамер(url, token);

  std::vector<double> наш, голый, нашЦП, голыйЦП;
  for (int i = 0; i < раз; ++i) {
    double ц = процессор();
    const auto п = приёмЗамера(token);
    if (!п) {
      std::printf("the speed test failed: %s\n", п.error().Текст().c_str());
      return 1;
    }
    наш.push_back(п->мбит);
    нашЦП.push_back((процессор() - ц) / (static_cast<double>(п->байт) / (1 << 30)));
    ц = процессор();
    const Принято г = голыйЗамер(url, token);
    голый.push_back(г.мбит);
    голыйЦП.push_back((процессор() - ц) / (static_cast<double>(г.байт) / (1 << 30)));
  }
  std::printf("speed test: download %.0f Mbit/s, bare libcurl %.0f Mbit/s on the same endpoint: "
              "ratio %.2f (medians of %d runs)\n",
              медиана(наш), медиана(голый), медиана(наш) / медиана(голый), раз);
  std::printf("speed test: CPU %.2f s per GiB received (bare libcurl %.2f s per GiB)\n",
              медиана(нашЦП), медиана(голыйЦП));
  podstavnoy::сбросить();
  return 0;
}
