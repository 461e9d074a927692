#include "skorost.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>

#include "api.h"
#include "oshibki/oshibki.h"
#include "osnova/tayna.h"
#include "osnova/tekst.h"
#include "po_adresu.h"
#include "ruchki_curl.h"
#include "store.h"
#include "telemetry.h"
#include "tunnel.h"
#include "vyvod.h"
#include "zhurnal.h"

using namespace std::chrono_literals;
using zamer::Часы;

namespace {

// The speed client: its own handle per request (neither client of the call
// layer, no key pin), the system's chain and host-name check, the standard
// proxy settings, 30 seconds for the whole exchange, redirects followed by
// hand (https only) so that the token never travels to another server.
constexpr auto предел = 30s;
constexpr int перенаправленийМакс = 10;
constexpr long кусокПриёма = 65536;
constexpr int мегабайтПриёма = 64;
// Below this a download gives no figure unless data still flowed when the
// reading time ran out: 1 MiB is what a line of 1.5 Mbit/s moves in the
// reading time, and far above a page or an error object in place of the data.
constexpr std::int64_t наименьшийПриём = 1048576;

struct Сервер {
  std::string схема, хост, порт;
};

std::string часть(CURLU *u, CURLUPart что, unsigned флаги = 0) {
  char *текст = nullptr;
  if (curl_url_get(u, что, &текст, флаги) != CURLUE_OK) return {};
  const ТекстCurl владелец(текст);
  return текст ? std::string(текст) : std::string();
}

std::optional<Сервер> серверАдреса(const std::string &url) {
  const АдресCurl u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  Сервер с{.схема = osnova::ВНижнийРегистр(часть(u.get(), CURLUPART_SCHEME)),
           .хост = osnova::ВНижнийРегистр(часть(u.get(), CURLUPART_HOST)),
           .порт = часть(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)};
  if (с.схема.empty() || с.хост.empty()) return std::nullopt;
  return с;
}

// The host as ours() takes it: with its port unless that is https's own.
std::string хостСПортом(const Сервер &с) {
  return с.порт == "443" ? с.хост : с.хост + ":" + с.порт;
}

bool перенаправление(long статус) {
  return статус == 301 || статус == 302 || статус == 303 || статус == 307 || статус == 308;
}

Ошибка ошибкаПередачи(CURLcode код, const char *буфер) {
  std::string текст = (буфер && *буфер) ? буфер : curl_easy_strerror(код);
  if (код == CURLE_OPERATION_TIMEDOUT) текст += " (timeout)";
  return Ошибка("нет связи с сервером замера: " + oshibki::Попонятнее(текст));
}

// What the head of one answer said about its body.
struct Голова {
  std::optional<std::int64_t> длина; // Content-Length, when one was sent
  bool кусками = false;              // Transfer-Encoding: chunked
};

// Why a download's 200 is not the measuring stream that was asked for, or
// nothing when it is: a page, an error object or a body of another length
// would be timed as if it were the link's speed. Judged by the length the
// request asked for; what type the service names its data is its own.
std::optional<Ошибка> неЗамер(const Голова &г, std::int64_t ждём) {
  // A body without its length cannot be told whole from cut short.
  if (г.кусками || !г.длина)
    return Ошибка("сервер замера не назвал длину данных — замер не сделан");
  if (*г.длина != ждём)
    return ОшибкаФ("сервер замера обещал %d байт вместо %d — замер не сделан", *г.длина, ждём);
  return std::nullopt;
}

// What one exchange carries besides its headers: the download's counting or
// the upload's stream.
struct Обмен {
  // Download: the reading of the body of a 200 answer of this length.
  bool приём = false;
  std::int64_t ждём = 0;
  long статус = 0;
  bool голова = false;           // the final answer's head is in
  std::string куда{};            // a redirect's Location as sent
  Голова о{};                    // what the answer's head said of its body
  std::optional<Ошибка> отказ{}; // the download's 200 is not a measurement
  zamer::Чтение чтение{};
  bool доКонца = false; // data still came when the reading time ran out
  // Upload.
  zamer::Поток *поток = nullptr;
};

// A header's whole number; nothing for anything else, a sign included.
std::optional<std::int64_t> число(std::string_view т) {
  т = osnova::Обрезать(т);
  if (т.empty() || т.size() > 18) return std::nullopt;
  std::int64_t n = 0;
  for (const char c : т) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

size_t заголовок(char *данные, size_t, size_t n, void *о) {
  auto *обмен = static_cast<Обмен *>(о);
  const std::string_view строка(данные, n);
  if (строка == "\r\n" || строка == "\n") {
    // The end of a head; a 1xx is followed by the real one.
    if (обмен->статус >= 200) {
      обмен->голова = true;
      обмен->чтение = zamer::Чтение{.t0 = Часы::now()};
      // A download's body is judged before any of it is read.
      if (обмен->приём && обмен->статус == 200) {
        обмен->отказ = неЗамер(обмен->о, обмен->ждём);
        if (обмен->отказ) return 0;
      }
    }
    return n;
  }
  if (строка.starts_with("HTTP/")) {
    const size_t пробел = строка.find(' ');
    обмен->статус = пробел == std::string_view::npos
                        ? 0
                        : std::atol(std::string(строка.substr(пробел + 1, 3)).c_str());
    обмен->куда.clear();
    обмен->о = Голова{};
    return n;
  }
  const size_t двоеточие = строка.find(':');
  if (двоеточие == std::string_view::npos) return n;
  const std::string имя = osnova::ВНижнийРегистр(строка.substr(0, двоеточие));
  const std::string_view значение = osnova::Обрезать(строка.substr(двоеточие + 1));
  if (имя == "location" && перенаправление(обмен->статус)) {
    обмен->куда = std::string(значение);
  } else if (имя == "content-length") {
    обмен->о.длина = число(значение);
  } else if (имя == "transfer-encoding") {
    обмен->о.кусками = osnova::Содержит(osnova::ВНижнийРегистр(значение), "chunked");
  }
  return n;
}

// A redirect's target against the address that answered it (it may be
// relative); nothing when it does not make an address.
std::optional<std::string> цельПеренаправления(const std::string &откуда, const std::string &куда) {
  const АдресCurl u(curl_url());
  if (!u || куда.empty() || curl_url_set(u.get(), CURLUPART_URL, откуда.c_str(), 0) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_URL, куда.c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  std::string адрес = часть(u.get(), CURLUPART_URL);
  if (адрес.empty()) return std::nullopt;
  return адрес;
}

size_t тело(char *данные, size_t, size_t n, void *о) {
  auto *обмен = static_cast<Обмен *>(о);
  // An upload's answer is read and not kept: its status says.
  if (!обмен->приём) return n;
  // Only a download's 200 is read; any other body is not needed.
  if (обмен->статус != 200 || обмен->отказ) return 0;
  if (обмен->чтение.Учесть(static_cast<std::int64_t>(n), Часы::now())) return n;
  обмен->доКонца = true;
  return 0;
}

size_t отдать(char *буфер, size_t размер, size_t n, void *о) {
  auto *поток = static_cast<zamer::Поток *>(о);
  return поток->Read({reinterpret_cast<unsigned char *>(буфер), размер * n}, Часы::now());
}

// curl_easy_perform without its wait after a step that moved data: libcurl
// sends one TLS record (16 KiB) a step and then waits on the socket, and under
// Wine each wait is several calls into the Wine server: the upload ran at half
// the speed. A step that moved nothing waits as before.
CURLcode выполнить(CURL *h) {
  const МультиCurl м(curl_multi_init());
  if (!м || curl_multi_add_handle(м.get(), h) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  int идёт = 1;
  curl_off_t было = -1;
  while (идёт) {
    if (curl_multi_perform(м.get(), &идёт) != CURLM_OK) break;
    curl_off_t отдано = 0, принято = 0;
    curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &отдано);
    curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &принято);
    if (идёт && отдано + принято == было &&
        curl_multi_poll(м.get(), nullptr, 0, 1000, nullptr) != CURLM_OK)
      break;
    было = отдано + принято;
  }
  CURLcode код = CURLE_RECV_ERROR;
  int осталось = 0;
  while (const CURLMsg *с = curl_multi_info_read(м.get(), &осталось))
    if (с->msg == CURLMSG_DONE && с->easy_handle == h) код = с->data.result;
  curl_multi_remove_handle(м.get(), h);
  return код;
}

// One measuring request with its redirects. The token goes only to the server
// first asked (same scheme, host and port): a redirect elsewhere loses it. A
// 301, 302 or 303 turns an upload into a GET without a body, as browsers do;
// a 307 or 308 sends the upload again from a fresh stream. Returns the final
// status; a download's body is counted in обмен.
Итог<long> обменяться(const std::string &метод, std::string url, const std::string &token,
                      Обмен &обмен, std::int64_t размерОтдачи = 0) {
  подготовитьКлиентов(); // libcurl's start-up, done once for the process
  const ЗапросCurl владелец(curl_easy_init());
  CURL *h = владелец.get();
  if (!h) return Сбой("не удалось подготовить запрос");
  const std::string первый = url;
  std::string способ = метод;
  const auto конец = Часы::now() + предел;
  for (int переходов = 0;; ++переходов) {
    curl_easy_reset(h);
    const bool отдача = способ == "POST" && обмен.поток;
    curl_slist *заголовки = nullptr;
    osnova::Тайна авторизация;
    if (!token.empty() && тотЖеСервер(первый, url)) {
      авторизация = "Authorization: Bearer " + token;
      заголовки = curl_slist_append(заголовки, авторизация.c_str());
    }
    if (отдача) заголовки = curl_slist_append(заголовки, "Content-Type: application/octet-stream");
    // curl adds these by itself; an upload waiting for "100 Continue" would time its wait.
    заголовки = curl_slist_append(заголовки, "Accept:");
    заголовки = curl_slist_append(заголовки, "Expect:");
    const ЗаголовкиCurl владелецЗаголовков(заголовки);
    const long осталось = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(конец - Часы::now()).count());
    if (осталось <= 0) return Сбой(ошибкаПередачи(CURLE_OPERATION_TIMEDOUT, nullptr));
    char буфер[CURL_ERROR_SIZE] = {};
    обмен.статус = 0;
    обмен.голова = false;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // The service is asked over https only; a redirect to anything else is refused below.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, осталось);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, буфер);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, заголовки);
    curl_easy_setopt(h, CURLOPT_USERAGENT, nullptr);
    curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, кусокПриёма);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, заголовок);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &обмен);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, тело);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &обмен);
    if (отдача) {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(размерОтдачи));
      curl_easy_setopt(h, CURLOPT_READFUNCTION, отдать);
      curl_easy_setopt(h, CURLOPT_READDATA, обмен.поток);
    } else if (способ != "GET") {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, способ.c_str());
    }
    const CURLcode код = выполнить(h);
    long статус = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &статус);
    if (обмен.отказ) return Сбой(*обмен.отказ);
    if (код != CURLE_OK) {
      // A download stops by itself after its time, and a body that breaks
      // off still counts for what came; a head that did not arrive is a
      // failed request.
      const bool прочитано = обмен.приём && обмен.голова && обмен.статус == 200;
      const bool ненужное = код == CURLE_WRITE_ERROR && обмен.голова && !прочитано;
      if (!прочитано && !ненужное) return Сбой(ошибкаПередачи(код, буфер));
    }
    if (!перенаправление(статус)) return статус;
    // Read from the head: the body of a redirect is not waited for.
    const auto куда = цельПеренаправления(url, обмен.куда);
    if (!куда) return статус;
    // In the clear a measurement can be slowed or faked on the way: a failure,
    // never a figure.
    const auto сервер = серверАдреса(*куда);
    if (!сервер || сервер->схема != "https")
      return Сбой("сервер замера перенаправил на адрес без https — замер не сделан");
    // Elsewhere than the service the figure would be another server's.
    if (!тотЖеСервер(первый, *куда) && !ours(хостСПортом(*сервер)))
      return Сбой("сервер замера перенаправил на чужой адрес — замер не сделан");
    if (переходов == перенаправленийМакс)
      return Сбой(Ф("сервер замера перенаправил больше %d раз подряд", перенаправленийМакс));
    url = *куда;
    if (отдача) {
      if (статус == 307 || статус == 308)
        *обмен.поток = zamer::НовыйПоток(размерОтдачи, Часы::now());
      else
        способ = "GET";
    }
  }
}

std::string адресЗамера(const std::string &путь) {
  return базаAPI() + путь;
}

// The command line's events go out before it ends; the tray's in the background.
void событиеЗамера(const std::string &имя, const std::string &подробности) {
  if (protsess::режимЗначка)
    событие("info", имя, подробности, 0);
  else
    событиеСразу("info", имя, подробности, 0);
}

} // namespace

std::int64_t замерЗадержки() {
  const auto начало = std::chrono::steady_clock::now();
  if (!call("GET", "/v1/health", "")) return 0;
  const auto прошло = std::chrono::steady_clock::now() - начало;
  // A success faster than the clock's step still counts as measured.
  return std::max<std::int64_t>(
      1, std::chrono::duration_cast<std::chrono::nanoseconds>(прошло).count());
}

bool тотЖеСервер(const std::string &а, const std::string &б) {
  const auto с1 = серверАдреса(а), с2 = серверАдреса(б);
  return с1 && с2 && с1->схема == с2->схема && с1->хост == с2->хост && с1->порт == с2->порт;
}

Ошибка поПоводуЗамера(long статус) {
  if (статус == 401)
    return Ошибка("вход не принят — возьмите код в боте @veradoravuvi и войдите заново");
  if (статус == 429) return Ошибка("замеров было слишком много, попробуйте через час");
  return ОшибкаФ("сервер ответил %d", статус);
}

Итог<Принято> приёмЗамера(const std::string &token) {
  Обмен обмен{.приём = true, .ждём = std::int64_t{мегабайтПриёма} * 1048576};
  const auto статус =
      обменяться("GET", адресЗамера(Ф("/v1/speed/down?mb=%d", мегабайтПриёма)), token, обмен);
  if (!статус) return Сбой(статус.error());
  if (*статус != 200) return Сбой(поПоводуЗамера(*статус));
  // A body cut short early times the server's stop, not the link.
  if (обмен.чтение.всего < наименьшийПриём && !обмен.доКонца)
    return СбойФ("данных замера пришло слишком мало (%d байт) — замер не сделан",
                 обмен.чтение.всего);
  return Принято{.мбит = обмен.чтение.Скорость(Часы::now()), .байт = обмен.чтение.всего};
}

Итог<double> замерПриёма(const std::string &token) {
  const auto п = приёмЗамера(token);
  if (!п) return Сбой(п.error());
  return п->мбит;
}

Итог<double> замерОтдачи(const std::string &token, double приёмМбит) {
  const std::int64_t размер = zamer::РазмерОтдачи(приёмМбит) * 1048576;
  zamer::Поток поток = zamer::НовыйПоток(размер, Часы::now());
  Обмен обмен{.поток = &поток};
  const auto статус = обменяться("POST", адресЗамера("/v1/speed/up"), token, обмен, размер);
  if (!статус) return Сбой(статус.error());
  if (*статус != 200) return Сбой(поПоводуЗамера(*статус));
  return поток.Скорость(Часы::now());
}

ИтогЗамера замеритьСкорость() {
  ИтогЗамера итог;
  const auto т = loadState().Token();
  if (!т) {
    итог.ошибка = Ошибка("нужно войти: возьмите код в боте");
    return итог;
  }
  if (!туннельРаботает()) {
    итог.ошибка = Ошибка("туннель не поднят — мерить нечего");
    return итог;
  }
  итог.скорость.Отклик = std::chrono::nanoseconds(замерЗадержки());
  const auto приём = замерПриёма(*т);
  if (!приём) {
    итог.ошибка = приём.error();
    return итог;
  }
  итог.скорость.Приём = *приём;
  // A failed upload leaves the download standing: its error is dropped.
  if (const auto отдача = замерОтдачи(*т, *приём))
    итог.скорость.Отдача = *отдача;
  else
    лог("замер: отдача не удалась: %v", отдача.error());
  return итог;
}

void замерИзМеню() {
  сообщить("Меряю скорость…");
  const ИтогЗамера итог = замеритьСкорость();
  if (итог.ошибка && !(итог.скорость.Приём > 0)) {
    сообщить("Замер не удался: " + итог.ошибка->Текст());
    событиеЗамера("speedtest_failed", итог.ошибка->Текст());
    return;
  }
  const std::string текст = итог.скорость.Строкой();
  сообщить(текст);
  событиеЗамера("speedtest", текст);
}

void команда_скорость() {
  if (!туннельРаботает()) {
    вывестиПровал(
        "Туннель не поднят — замер показал бы скорость без VPN.\nСначала подключитесь.\n");
    return;
  }
  вывести("Меряю скорость через туннель, это займёт около десяти секунд…\n");
  const ИтогЗамера итог = замеритьСкорость();
  if (итог.ошибка && !(итог.скорость.Приём > 0)) {
    вывестиПровал("Не вышло: " + итог.ошибка->Текст() + "\n");
    return;
  }
  вывести(итог.скорость.Строкой() + "\n");
}
