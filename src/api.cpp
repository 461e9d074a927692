#include "api.h"

#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "gonka/gonka.h"
#include "nastroyki.h"
#include "osnova/tayna.h"
#include "po_adresu.h"
#include "povtor/povtor.h"
#include "ruchki_curl.h"
#include "win/imena.h"
#include "win/sistema.h"
#include "zhurnal.h"

const Ошибка нетСвязи = Ошибка::Особая("нет связи с сервером");
const Ошибка неизвестноВыполнено =
    Ошибка::Особая("нет связи с сервером — неизвестно, выполнено ли; проверьте и повторите");
const Ошибка ответилДругой = Ошибка::Особая("вместо сервера ответил кто-то другой");

namespace {

constexpr long предельСекунд = 30;

// When the route last changed, in ms of the steady clock (never: 0). The real
// clock, as libcurl ages its connections by it.
std::atomic<std::int64_t> сменаМаршрута{0};

std::int64_t мсСейчас() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Keeps the request off the connections opened before the route changed.
// libcurl counts a connection's age in whole seconds: in the first two after
// the change only a new connection is surely a new one; later, one older than
// the time since the change, less a second for the rounding, predates it (a
// few made just after it go too, which costs only a handshake).
void мимоСтарыхСоединений(CURL *h) {
  const std::int64_t смена = сменаМаршрута.load();
  if (смена == 0) return;
  const std::int64_t прошло = мсСейчас() - смена;
  if (прошло < 2000)
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  else
    curl_easy_setopt(h, CURLOPT_MAXLIFETIME_CONN, static_cast<long>(прошло / 1000 - 1));
}

// One client: a share of connections, TLS sessions and name look-ups that
// every request of that kind uses, safe from many threads.
struct Клиент {
  ДоляCurl доля;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> замки;
  bool сПином = false;
};

void заперетьДолю(CURL *, curl_lock_data что, curl_lock_access, void *к) {
  static_cast<Клиент *>(к)->замки[что].lock();
}
void отпереть(CURL *, curl_lock_data что, void *к) {
  static_cast<Клиент *>(к)->замки[что].unlock();
}

// Made once and never destroyed: detached tasks may still be using a client
// while the process ends.
Клиент *создать(bool сПином) {
  auto *к = new Клиент;
  к->сПином = сПином;
  к->доля.reset(curl_share_init());
  CURLSH *доля = к->доля.get();
  curl_share_setopt(доля, CURLSHOPT_LOCKFUNC, заперетьДолю);
  curl_share_setopt(доля, CURLSHOPT_UNLOCKFUNC, отпереть);
  curl_share_setopt(доля, CURLSHOPT_USERDATA, к);
  curl_share_setopt(доля, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(доля, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(доля, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  return к;
}

Клиент &обычный() {
  static Клиент *const к = [] {
    curl_global_init(CURL_GLOBAL_ALL);
    return создать(false);
  }();
  return *к;
}

Клиент &закреплённый() {
  static Клиент *const к = [] {
    обычный();
    return создать(true);
  }();
  return *к;
}

struct Приём {
  osnova::Тайна тело;
  size_t предел;
  bool обрезано = false;
  // What left the client: header and body bytes (never their content: the
  // header holds the token).
  size_t заголовокУшёл = 0, телаУшло = 0, телоВсего = 0;
};

size_t писать(char *данные, size_t, size_t n, void *п) {
  auto *приём = static_cast<Приём *>(п);
  const size_t место = приём->предел - std::min(приём->предел, приём->тело.size());
  osnova::Дописать(приём->тело, std::string_view(данные, std::min(n, место)));
  if (n > место) {
    приём->обрезано = true;
    return 0; // enough: the rest is not read
  }
  return n;
}

int следить(CURL *, curl_infotype тип, char *, size_t n, void *п) {
  auto *приём = static_cast<Приём *>(п);
  if (тип == CURLINFO_HEADER_OUT)
    приём->заголовокУшёл += n;
  else if (тип == CURLINFO_DATA_OUT)
    приём->телаУшло += n;
  return 0;
}

bool отправлен(const Приём &п) {
  return п.заголовокУшёл > 0 && п.телаУшло >= п.телоВсего;
}

struct ЧастиАдреса {
  std::string схема, хост; // host with its port when the address names one
};

// One part of a parsed address; empty when the address has none.
std::string часть(CURLU *u, CURLUPart что, unsigned флаги = 0) {
  char *текст = nullptr;
  if (curl_url_get(u, что, &текст, флаги) != CURLUE_OK) return {};
  const ТекстCurl владелец(текст);
  return текст ? std::string(текст) : std::string();
}

std::optional<ЧастиАдреса> разобратьАдрес(const std::string &url) {
  const АдресCurl u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  ЧастиАдреса ч{.схема = часть(u.get(), CURLUPART_SCHEME), .хост = часть(u.get(), CURLUPART_HOST)};
  if (const std::string порт = часть(u.get(), CURLUPART_PORT); !порт.empty()) ч.хост += ":" + порт;
  if (ч.хост.empty()) return std::nullopt;
  return ч;
}

// libcurl's start-up first: made by curl_easy_init itself it would race with
// a task's.
ЗапросCurl новыйЗапрос() {
  обычный();
  return ЗапросCurl(curl_easy_init());
}

Клиент &клиентДля(std::string_view host) {
  return адресНашБезИмени(host) ? закреплённый() : обычный();
}

Ошибка ошибкаПередачи(CURLcode код, const char *буфер) {
  if (код == CURLE_SSL_PINNEDPUBKEYNOTMATCH)
    return Ошибка("отпечаток ключа не наш — соединение прервано");
  std::string текст = (буфер && *буфер) ? буфер : curl_easy_strerror(код);
  if (код == CURLE_OPERATION_TIMEDOUT) текст += " (timeout)";
  return Ошибка(текст);
}

bool черезПрокси() {
  // The variables curl reads; Windows ignores the case of their names.
  for (const char *имя : {"http_proxy", "https_proxy", "all_proxy"})
    if (!win::переменная(имя).empty()) return true;
  return false;
}

// How the server is trusted. Our own address bases: no proxy, no chain or
// name check, only the key. Others: the system's chain, revocation as it can.
void проверятьСервер(CURL *h, bool сПином) {
  if (сПином) {
    const std::string пин = std::string("sha256//") + nastroyki::ОтпечатокКлюча;
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(h, CURLOPT_PINNEDPUBLICKEY, пин.c_str());
  } else {
    curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  }
}

// curl looks a name up on a thread it starts for the request, and under Wine
// starting that thread costs many times the look-up itself (a call that walks
// the named bases paid it three times). So the name is looked up here, on the
// calling thread, and curl takes the addresses as if it had found them: as
// "+name:port:address,[address]…", kept for its usual minute. Nothing where
// curl would not look the name up itself (an address, a proxy) or could not
// take an address as text (a zoned one): there curl looks up as before. A name
// without addresses fails as curl would fail it.
Итог<std::optional<std::string>> найденоЗаранее(bool сПином, const std::string &url) {
  if (!сПином && черезПрокси()) return std::nullopt;
  const АдресCurl u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  const std::string имя = часть(u.get(), CURLUPART_HOST);
  const std::string номер = часть(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (имя.empty() || номер.empty() || имя.front() == '[' || win::адресЛи(имя)) return std::nullopt;
  const auto адреса = win::адресаИмени(имя, номер);
  if (!адреса) {
    const std::string текст = "Could not resolve host: " + имя;
    return Сбой(ошибкаПередачи(CURLE_COULDNT_RESOLVE_HOST, текст.c_str()).СДанными(HttpОтвет{}));
  }
  std::string найдено = "+" + имя + ":" + номер + ":";
  for (size_t i = 0; i < адреса->size(); ++i) {
    const std::string &а = (*адреса)[i];
    if (а.find('%') != std::string::npos) return std::nullopt;
    if (i) найдено += ",";
    найдено += а.find(':') != std::string::npos ? "[" + а + "]" : а;
  }
  return найдено;
}

std::atomic<bool> соединялись{false};
std::atomic<bool> ответПринят{false};
std::function<void()> приПервомОтвете;

// Whether the exchange got as far as a connection: a refusal, a name that
// does not resolve or a time-out before connecting means no network here.
void отметитьСоединение(CURL *h, CURLcode код) {
  if (соединялись.load()) return;
  curl_off_t доСоединения = 0;
  curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &доСоединения);
  const bool безСоединения = код == CURLE_COULDNT_CONNECT || код == CURLE_COULDNT_RESOLVE_HOST ||
                             код == CURLE_COULDNT_RESOLVE_PROXY || код == CURLE_OPERATION_TIMEDOUT;
  if (!безСоединения || доСоединения > 0) соединялись = true;
}

void ответПолучен() {
  if (ответПринят.exchange(true)) return;
  if (приПервомОтвете) приПервомОтвете();
}

// What a request set up on a handle needs while it runs.
struct Настроено {
  ЗаголовкиCurl найдено, заголовки;
  osnova::Тайна авторизация;
};

// Sets up one request on h (reset first): the client's share and trust, the
// headers, the body, the time limit (the look-up done here counts towards it).
Итог<std::unique_ptr<Настроено>> настроить(CURL *h, Клиент &клиент, std::string_view method,
                                           const std::string &url, const std::string &token,
                                           const std::string *тело, Приём &приём, char *буфер) {
  curl_easy_reset(h);
  const auto начало = std::chrono::steady_clock::now();
  const auto заранее = найденоЗаранее(клиент.сПином, url);
  if (!заранее) return Сбой(заранее.error());
  const long ушло = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - начало)
                                          .count());
  auto н = std::make_unique<Настроено>();
  н->найдено.reset(*заранее ? curl_slist_append(nullptr, (*заранее)->c_str()) : nullptr);
  curl_slist *заголовки = nullptr;
  if (!token.empty()) {
    н->авторизация = "Authorization: Bearer " + token;
    заголовки = curl_slist_append(заголовки, н->авторизация.c_str());
  }
  if (тело)
    заголовки = curl_slist_append(заголовки, "Content-Type: application/json; charset=utf-8");
  // curl adds these by itself; the program sends no header of its own beyond the two.
  заголовки = curl_slist_append(заголовки, "Accept:");
  заголовки = curl_slist_append(заголовки, "Expect:");
  н->заголовки.reset(заголовки);
  const std::string метод(method);
  curl_easy_setopt(h, CURLOPT_SHARE, клиент.доля.get());
  мимоСтарыхСоединений(h);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, std::max(1L, предельСекунд * 1000 - ушло));
  if (н->найдено) curl_easy_setopt(h, CURLOPT_RESOLVE, н->найдено.get());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, буфер);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, н->заголовки.get());
  curl_easy_setopt(h, CURLOPT_USERAGENT, nullptr);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, писать);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &приём);
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, следить);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, &приём);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  if (метод == "HEAD")
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  else if (метод != "GET")
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, метод.c_str());
  if (тело) {
    приём.телоВсего = тело->size();
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(тело->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, тело->data());
  }
  проверятьСервер(h, клиент.сПином);
  return н;
}

// The outcome of a finished request on h.
Итог<HttpОтвет> итогПередачи(CURL *h, CURLcode код, Приём &приём, const char *буфер) {
  отметитьСоединение(h, код);
  HttpОтвет ответ;
  // Written completely and without error: a failed send, or a last attempt that
  // never got a connection, did not deliver the request.
  const bool доСоединения = код == CURLE_COULDNT_CONNECT || код == CURLE_COULDNT_RESOLVE_HOST ||
                            код == CURLE_COULDNT_RESOLVE_PROXY || код == CURLE_SSL_CONNECT_ERROR ||
                            код == CURLE_PEER_FAILED_VERIFICATION ||
                            код == CURLE_SSL_PINNEDPUBKEYNOTMATCH;
  ответ.отправлен = отправлен(приём) && код != CURLE_SEND_ERROR && !доСоединения;
  if (код != CURLE_OK && !(код == CURLE_WRITE_ERROR && приём.обрезано))
    return Сбой(ошибкаПередачи(код, буфер).СДанными(ответ));
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &ответ.статус);
  ответ.тело = std::move(приём.тело);
  return ответ;
}

// One request on h, on its own.
Итог<HttpОтвет> отправить(CURL *h, Клиент &клиент, std::string_view method, const std::string &url,
                          const std::string &token, const std::string *тело, size_t предел) {
  Приём приём{.тело = {}, .предел = предел};
  char буфер[CURL_ERROR_SIZE] = {};
  const auto н = настроить(h, клиент, method, url, token, тело, приём, буфер);
  if (!н) return Сбой(н.error());
  return итогПередачи(h, curl_easy_perform(h), приём, буфер);
}

const std::pair<const char *, const char *> кодыОшибок[] = {
    {"pairing_required", "нужно войти заново: возьмите код в боте"},
    {"device_revoked", "этот компьютер отвязан"},
    {"own_key_required", "для этой услуги нужен собственный ключ этого компьютера"},
    {"pair_config_missing",
     "конфигурация для этого компьютера ещё не выдана — подключитесь ещё раз"},
    {"link_service_gone", "услуга изменилась — возьмите новый код в боте"},
    {"key_generation_conflict", "ключ уже сменили с другого устройства"},
    {"agent_unavailable", "вход не отвечает, попробуйте позже"},
    {"agent_refused", "вход отказал в выдаче — напишите в поддержку"},
};

std::string текстЧлена(const json &о, const char *ключ) {
  const auto it = о.find(ключ);
  return it != о.end() && it->is_string() ? it->get<std::string>() : std::string();
}

struct Поток {
  CURL *h;
  const std::function<Итог<bool>(const НачалоОтвета &)> &принять;
  const std::function<Готово(std::string_view)> &кусок;
  НачалоОтвета начало;
  bool решено = false, нужно = false;
  std::optional<Ошибка> сбой;

  // Once the head is in: what it says, and whether the body is wanted.
  void решить() {
    if (решено) return;
    решено = true;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &начало.статус);
    curl_off_t длина = -1;
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &длина);
    начало.длина = длина;
    char *куда = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &куда) == CURLE_OK && куда)
      начало.перенаправление = куда;
    auto итог = принять(начало);
    if (!итог)
      сбой = итог.error();
    else
      нужно = *итог;
  }
};

size_t писатьПоток(char *данные, size_t, size_t n, void *п) {
  auto *поток = static_cast<Поток *>(п);
  поток->решить();
  if (поток->сбой || !поток->нужно) return 0; // the rest is not read
  if (auto г = поток->кусок(std::string_view(данные, n)); !г) {
    поток->сбой = г.error();
    return 0;
  }
  return n;
}

} // namespace

Итог<НачалоОтвета> скачатьПотоком(const std::string &url, long секунд,
                                  const std::function<Итог<bool>(const НачалоОтвета &)> &принять,
                                  const std::function<Готово(std::string_view)> &кусок) {
  const auto части = разобратьАдрес(url);
  if (!части) return Сбой(Ф("адрес не разобрался: %s", url));
  const ЗапросCurl владелец = новыйЗапрос();
  CURL *h = владелец.get();
  if (!h) return Сбой("не удалось подготовить запрос");
  Клиент &клиент = клиентДля(части->хост);
  const auto заранее = найденоЗаранее(клиент.сПином, url);
  if (!заранее) return Сбой(Ошибка(заранее.error()).СДанными(БезОтвета{}));
  const ЗаголовкиCurl найдено(*заранее ? curl_slist_append(nullptr, (*заранее)->c_str()) : nullptr);
  const ЗаголовкиCurl заголовки(
      curl_slist_append(curl_slist_append(nullptr, "Accept:"), "Expect:"));
  char буфер[CURL_ERROR_SIZE] = {};
  Поток поток{.h = h, .принять = принять, .кусок = кусок, .начало = {}};
  curl_easy_setopt(h, CURLOPT_SHARE, клиент.доля.get());
  мимоСтарыхСоединений(h);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, секунд * 1000);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024);
  if (найдено) curl_easy_setopt(h, CURLOPT_RESOLVE, найдено.get());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, буфер);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, заголовки.get());
  curl_easy_setopt(h, CURLOPT_USERAGENT, nullptr);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, писатьПоток);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &поток);
  проверятьСервер(h, клиент.сПином);
  const CURLcode код = curl_easy_perform(h);
  if (поток.сбой) return Сбой(*поток.сбой);
  if (код == CURLE_WRITE_ERROR && поток.решено && !поток.нужно) return поток.начало;
  if (код != CURLE_OK) {
    Ошибка о = ошибкаПередачи(код, буфер);
    // A transfer cut after the head is a failed download, not a missing answer.
    return Сбой(поток.решено ? о : std::move(о).СДанными(БезОтвета{}));
  }
  // A head without a body: decided now.
  поток.решить();
  if (поток.сбой) return Сбой(*поток.сбой);
  return поток.начало;
}

void подготовитьКлиентов() {
  закреплённый();
}

const apiError *какОтказ(const Ошибка &о) {
  return о.Данные<apiError>();
}

Итог<HttpОтвет> запрос(std::string_view method, const std::string &url, const std::string &token,
                       const std::string *тело, size_t предел) {
  const auto части = разобратьАдрес(url);
  if (!части) return Сбой(Ф("адрес не разобрался: %s", url));
  // The service's addresses carry the token and keys: never in the clear.
  if (части->схема != "https" && ours(части->хост))
    return Сбой(Ф("адрес сервиса без шифрования — запрос не отправлен: %s", url));
  const ЗапросCurl h = новыйЗапрос();
  if (!h) return Сбой("не удалось подготовить запрос");
  return отправить(h.get(), клиентДля(части->хост), method, url, token, тело, предел);
}

namespace {

// A request that changes nothing is sent to the next base as well when no
// answer has begun this long, and given up when none has begun this long after
// it was first sent: with every base stalling, a clear failure in seconds.
constexpr gonka::Мс застойМс = 3000, терпениеМс = 10000;
// A call waiting this long says so, where someone is waiting for it.
constexpr gonka::Мс сказатьМс = 3000;

std::function<void(const std::string &)> обОжидании;

struct Гонщики;

// One candidate base of a call being raced: its own handle in the call's multi.
struct Попытка {
  CURLM *м = nullptr;
  Гонщики *гонщики = nullptr;
  size_t номер = 0;
  std::string url, хост;
  ЗапросCurl h;
  Приём приём{.тело = {}, .предел = 4 * 1024 * 1024};
  char буфер[CURL_ERROR_SIZE] = {};
  std::unique_ptr<Настроено> настроено;

  Попытка() = default;
  Попытка(const Попытка &) = delete;
  Попытка &operator=(const Попытка &) = delete;
  ~Попытка() {
    if (h) curl_multi_remove_handle(м, h.get());
  }
};

// The candidates of one call raced in one multi handle, all on the calling
// thread: the first connection fully set up (TCP, TLS, the pin or the
// certificate) carries the request; the others are closed before a byte of it.
struct Гонщики {
  gonka::Гонка гонка;
  std::chrono::steady_clock::time_point начало = std::chrono::steady_clock::now();
  МультиCurl м{curl_multi_init()};
  std::vector<std::unique_ptr<Попытка>> попытки;

  Гонщики(size_t n, gonka::Правила п) : гонка(n, п), попытки(n) {}
  ~Гонщики() {
    for (auto &п : попытки) п.reset();
  }
  gonka::Мс сейчас() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 начало)
        .count();
  }
  bool несут() const {
    for (size_t i = 0; i < попытки.size(); ++i)
      if (гонка.Состояние(i) == gonka::Кандидат::Несёт) return true;
    return false;
  }
};

// Called by curl when a candidate's connection is set up, before the request.
int готова(void *д, char *, char *, int, int) {
  auto *п = static_cast<Попытка *>(д);
  if (п->гонщики->гонка.Соединилась(п->номер, п->гонщики->сейчас())) return CURL_PREREQFUNC_OK;
  // A loser: its connection is closed, not kept for a later request.
  curl_easy_setopt(п->h.get(), CURLOPT_FORBID_REUSE, 1L);
  return CURL_PREREQFUNC_ABORT;
}

// Called by curl for every socket it opens: one opened by a carrier means its
// kept-alive connection was dead and curl connects afresh, which is raced too.
int новоеГнездо(void *д, curl_socket_t, curlsocktype) {
  auto *п = static_cast<Попытка *>(д);
  if (п->гонщики->гонка.Состояние(п->номер) == gonka::Кандидат::Несёт) {
    // What went out on the dead connection was not delivered.
    п->приём.заголовокУшёл = п->приём.телаУшло = 0;
    п->гонщики->гонка.Снова(п->номер, п->гонщики->сейчас());
  }
  return CURL_SOCKOPT_OK;
}

size_t строкаЗаголовка(char *, size_t, size_t n, void *д) {
  auto *п = static_cast<Попытка *>(д);
  п->гонщики->гонка.ОтветПошёл(п->номер);
  return n;
}

// What call makes of an answer: the result, or nothing when it is not
// accepted and the next candidate is to be tried (итог then says why).
std::optional<Итог<json>> принять(const HttpОтвет &ответ, std::string_view method,
                                  std::string_view path, const std::string &база,
                                  const std::string &хост, bool вЖурнал, Ошибка &итог) {
  const long статус = ответ.статус;
  if (вЖурнал) лог("сеть: %s %s -> %d (%s)", method, path, статус, хост);
  json тельце = json::parse(ответ.тело, nullptr, false);
  const bool объект = !тельце.is_discarded() && тельце.is_object();
  if (статус >= 400 && !объект) {
    итог = ответилДругой;
    return std::nullopt;
  }
  запомнитьБазу(база);
  ответПолучен();
  if (статус >= 300 && статус <= 399)
    return Сбой(Ф("сервер ответил перенаправлением (%d) — запрос не выполнен", статус));
  if (!объект) тельце = json::object();
  if (статус < 300) return тельце;
  const std::string текст = [&] {
    std::string т = текстЧлена(тельце, "error");
    return т.empty() ? Ф("сервер ответил кодом %d", статус) : т;
  }();
  apiError отказ{.Code = статус,
                 .Message = текст,
                 .Revoked = false,
                 .Machine = текстЧлена(тельце, "code"),
                 .Ответ = тельце};
  for (const auto &[код, сообщение] : кодыОшибок)
    if (отказ.Machine == код) отказ.Message = сообщение;
  if (const auto it = тельце.find("revoked"); it != тельце.end() && it->is_boolean())
    отказ.Revoked = it->get<bool>();
  const std::string сообщение = отказ.Message;
  return Сбой(Ошибка(сообщение).СДанными(std::move(отказ)));
}

// call's race over базы, in their order. вЖурнал: the outcome of each base
// goes to the journal, and a long wait is told. ответила: the base whose
// answer was taken.
Итог<json> вызватьСреди(std::string_view method, std::string_view path, const std::string &token,
                        const json *body, const std::vector<std::string> &базы, bool вЖурнал,
                        std::string *ответила = nullptr) {
  // A sign-in's body carries the one-time code.
  std::optional<osnova::Тайна> тело;
  if (body) {
    try {
      тело = body->dump();
    } catch (const json::exception &) {
      тело = osnova::Тайна();
    }
  }
  struct Кандидат {
    std::string база, url, хост;
  };
  std::vector<Кандидат> кандидаты;
  for (const auto &база : базы) {
    const std::string url = база + std::string(path);
    const auto части = разобратьАдрес(url);
    if (!части || части->схема != "https" || !ours(части->хост)) continue;
    кандидаты.push_back({база, url, части->хост});
  }

  обычный();
  const bool повторяемый = method == "GET" || method == "HEAD";
  Гонщики г(кандидаты.size(), повторяемый
                                  ? gonka::Правила{.застой = застойМс, .терпение = терпениеМс}
                                  : gonka::Правила{});
  if (!г.м) return Сбой("не удалось подготовить запрос");
  Ошибка итог = нетСвязи;
  bool сказано = !вЖурнал || !обОжидании;
  const auto ошибка = [&](size_t i, const Ошибка &о) {
    if (вЖурнал) лог("сеть: %s %s -> ошибка: %v (%s)", method, path, о, кандидаты[i].хост);
  };
  for (;;) {
    for (size_t i : г.гонка.Начать(г.сейчас())) {
      auto п = std::make_unique<Попытка>();
      п->м = г.м.get();
      п->гонщики = &г;
      п->номер = i;
      п->h.reset(curl_easy_init());
      if (!п->h) return Сбой("не удалось подготовить запрос");
      Клиент &клиент = клиентДля(кандидаты[i].хост);
      auto н = настроить(п->h.get(), клиент, method, кандидаты[i].url, token,
                         тело ? &*тело : nullptr, п->приём, п->буфер);
      if (!н) {
        ошибка(i, н.error());
        г.гонка.НеСоединилась(i, г.сейчас());
        continue;
      }
      п->настроено = std::move(*н);
      CURL *h = п->h.get();
      curl_easy_setopt(h, CURLOPT_PRIVATE, п.get());
      curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, готова);
      curl_easy_setopt(h, CURLOPT_PREREQDATA, п.get());
      curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, новоеГнездо);
      curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, п.get());
      curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, строкаЗаголовка);
      curl_easy_setopt(h, CURLOPT_HEADERDATA, п.get());
      if (curl_multi_add_handle(г.м.get(), h) != CURLM_OK)
        return Сбой("не удалось подготовить запрос");
      г.попытки[i] = std::move(п);
    }
    for (size_t i : г.гонка.Лишние()) г.попытки[i].reset();
    if (г.гонка.Кончилась()) return Сбой(итог);
    if (г.гонка.Сдаться(г.сейчас())) {
      for (size_t i = 0; i < кандидаты.size(); ++i)
        if (г.гонка.Состояние(i) == gonka::Кандидат::Несёт)
          ошибка(i, Ошибка(Ф("ответа нет %d с", терпениеМс / 1000)));
      return Сбой(нетСвязи);
    }
    if (!сказано && г.сейчас() >= сказатьМс) {
      сказано = true;
      обОжидании(г.несут()
                     ? Ф("Сервер долго не отвечает — жду ответа на запрос %s %s…", method, path)
                     : Ф("Сервер пока не отвечает — пробую другие его адреса (запрос %s %s)…",
                         method, path));
    }
    int бегут = 0;
    curl_multi_perform(г.м.get(), &бегут);
    int осталось = 0;
    while (CURLMsg *с = curl_multi_info_read(г.м.get(), &осталось)) {
      if (с->msg != CURLMSG_DONE) continue;
      Попытка *п = nullptr;
      curl_easy_getinfo(с->easy_handle, CURLINFO_PRIVATE, &п);
      if (!п) continue;
      const size_t i = п->номер;
      const CURLcode код = с->data.result;
      const auto состояние = г.гонка.Состояние(i);
      const auto ответ = итогПередачи(п->h.get(), код, п->приём, п->буфер);
      // The message points into the handle: nothing of it is read after this.
      auto владелец = std::move(г.попытки[i]);
      владелец.reset();
      if (состояние == gonka::Кандидат::Ждёт) continue; // a loser, closed unused
      if (состояние != gonka::Кандидат::Несёт) {
        ошибка(i, ответ.error());
        итог = нетСвязи;
        г.гонка.НеСоединилась(i, г.сейчас());
        continue;
      }
      if (!ответ) {
        ошибка(i, ответ.error());
        итог = нетСвязи;
        const auto *был = ответ.error().Данные<HttpОтвет>();
        if (!povtor::Можно(method, был && был->отправлен)) return Сбой(неизвестноВыполнено);
        г.гонка.НеПринят(i, г.сейчас());
        continue;
      }
      if (auto принят =
              принять(*ответ, method, path, кандидаты[i].база, кандидаты[i].хост, вЖурнал, итог)) {
        if (ответила) *ответила = кандидаты[i].база;
        return std::move(*принят);
      }
      г.гонка.НеПринят(i, г.сейчас());
    }
    // The last candidate may have just dropped out: with nothing left to run,
    // the wait below would sit out its whole second.
    if (г.гонка.Кончилась()) return Сбой(итог);
    // Until the next transport event or the next decision of the race.
    gonka::Мс ждать = 1000;
    const gonka::Мс сейчас = г.сейчас();
    if (const auto срок = г.гонка.Срок())
      ждать = std::min(ждать, std::max<gonka::Мс>(0, *срок - сейчас));
    if (!сказано) ждать = std::min(ждать, std::max<gonka::Мс>(0, сказатьМс - сейчас));
    curl_multi_poll(г.м.get(), nullptr, 0, static_cast<int>(ждать), nullptr);
  }
}

} // namespace

std::vector<std::string> базыВызова() {
  std::vector<std::string> базы;
  if (const std::string п = последняяБаза(); !п.empty()) базы.push_back(п);
  for (const auto &б : всеБазы())
    if (std::find(базы.begin(), базы.end(), б) == базы.end()) базы.push_back(б);
  return базы;
}

Итог<json> call(std::string_view method, std::string_view path, const std::string &token,
                const json *body) {
  return вызватьСреди(method, path, token, body, базыВызова(), path != "/v1/log");
}

Итог<std::string> опросить(std::string_view path, const std::vector<std::string> &базы) {
  std::string ответила;
  const auto ответ = вызватьСреди("GET", path, "", nullptr, базы, false, &ответила);
  if (!ответ) return Сбой(ответ.error());
  return ответила;
}

void поставитьОжидание(std::function<void(const std::string &)> fn) {
  обОжидании = std::move(fn);
}

void поставитьПриПервомОтвете(std::function<void()> fn) {
  приПервомОтвете = std::move(fn);
}

bool базыПринималиСоединение() {
  return соединялись.load();
}

void маршрутСменился() {
  сменаМаршрута = мсСейчас();
}

std::string отказСервера(const Ошибка &о) {
  const apiError *а = какОтказ(о);
  if (!а || а->Code >= 500 || а->Code == 429) return {};
  if (а->Code == 401)
    return "Вход слетел — возьмите новый код в боте @veradoravuvi и войдите заново.";
  return "Сервер не дал подключиться по этой услуге (" + а->Message +
         "). Выберите другую услугу в окне ZELK.";
}

std::string отпечатокКлюча(std::string_view spkiDer) {
  unsigned char дайджест[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(дайджест, reinterpret_cast<const unsigned char *>(spkiDer.data()),
                     spkiDer.size());
  char текст[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(текст, sizeof текст, дайджест, sizeof дайджест, sodium_base64_VARIANT_ORIGINAL);
  return текст;
}
