// The cost of call against a bare libcurl loop: 200 GET /v1/health on the
// default address base, with the stand-in service running.
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "api.h"
#include "nastroyki.h"
#include "po_adresu.h"
#include "ruchki_curl.h"

namespace {

size_t принять(char *д, size_t, size_t n, void *s) {
  static_cast<std::string *>(s)->append(д, n);
  return n;
}

double секундСейчас() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

int main() {
  constexpr int раз = 200;
  const std::string база = базыБезИмени().front();
  запомнитьБазу(база);
  if (!call("GET", "/v1/health", "")) {
    std::puts("the stand-in service does not answer: scripts/stand-in start");
    return 1;
  }
  double t0 = секундСейчас();
  // Timed only: the first call showed the base answers.
  for (int i = 0; i < раз; ++i) (void)call("GET", "/v1/health", "");
  const double черезCall = секундСейчас() - t0;

  const ЗапросCurl владелец(curl_easy_init());
  CURL *h = владелец.get();
  const std::string адрес = база + "/v1/health",
                    пин = std::string("sha256//") + nastroyki::ОтпечатокКлюча;
  std::string тело;
  curl_easy_setopt(h, CURLOPT_URL, адрес.c_str());
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(h, CURLOPT_PINNEDPUBLICKEY, пин.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, принять);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &тело);
  curl_easy_perform(h);
  t0 = секундСейчас();
  for (int i = 0; i < раз; ++i) {
    тело.clear();
    curl_easy_perform(h);
  }
  const double голый = секундСейчас() - t0;
  std::printf("call: %d GET /v1/health in %.3f s, bare libcurl %.3f s, ratio %.2f\n", раз,
              черезCall, голый, черезCall / голый);
  return 0;
}
