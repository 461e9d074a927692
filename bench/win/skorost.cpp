// The speed test's download against a bare libcurl loop on the same endpoint
// (the stand-in service's /v1/speed/down on the first base), in turns: the
// rate of each, rated by the same arithmetic (zamer's reading window), as
// medians of repeated runs, and the CPU time this process spends per GiB
// received. Then the upload against a bare libcurl upload loop on
// /v1/speed/up, the same size and the same stream, rated alike. Both run in
// this one process, on the same TLS stack.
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

size_t голаяОтдача(char *буфер, size_t размер, size_t n, void *п) {
  return static_cast<zamer::Поток *>(п)->Read(
      {reinterpret_cast<unsigned char *>(буфер), размер * n}, zamer::Часы::now());
}

size_t мимо(char *, size_t, size_t n, void *) {
  return n;
}

// The upload's floor: libcurl's defaults, the same request and stream.
double голаяОтдачаЗамер(const std::string &url, const std::string &token, std::int64_t размер) {
  const ЗапросCurl владелец(curl_easy_init());
  CURL *h = владелец.get();
  const std::string авторизация = "Authorization: Bearer " + token;
  curl_slist *с = curl_slist_append(nullptr, авторизация.c_str());
  с = curl_slist_append(с, "Content-Type: application/octet-stream");
  const ЗаголовкиCurl заголовки(с);
  zamer::Поток поток = zamer::НовыйПоток(размер, zamer::Часы::now());
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, заголовки.get());
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(размер));
  curl_easy_setopt(h, CURLOPT_READFUNCTION, голаяОтдача);
  curl_easy_setopt(h, CURLOPT_READDATA, &поток);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, мимо);
  long статус = 0;
  if (curl_easy_perform(h) != CURLE_OK ||
      (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &статус), статус != 200))
    return 0;
  return поток.Скорость(zamer::Часы::now());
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

  // The upload, sized as the program sizes it after the download above.
  const double приём = медиана(наш);
  const std::int64_t размер = zamer::РазмерОтдачи(приём) * 1048576;
  const std::string вверх = базаAPI() + "/v1/speed/up";
  (void)замерОтдачи(token, приём);
  (void)голаяОтдачаЗамер(вверх, token, размер);
  std::vector<double> нашаОтдача, голыйВверх;
  for (int i = 0; i < раз; ++i) {
    const auto о = замерОтдачи(token, приём);
    if (!о) {
      std::printf("the upload failed: %s\n", о.error().Текст().c_str());
      return 1;
    }
    нашаОтдача.push_back(*о);
    голыйВверх.push_back(голаяОтдачаЗамер(вверх, token, размер));
  }
  std::printf("speed test: upload %.0f Mbit/s, bare libcurl %.0f Mbit/s on the same endpoint: "
              "ratio %.2f (%lld MiB, medians of %d runs)\n",
              медиана(нашаОтдача), медиана(голыйВверх), медиана(нашаОтдача) / медиана(голыйВверх),
              static_cast<long long>(размер >> 20), раз);
  podstavnoy::сбросить();
  return 0;
}
