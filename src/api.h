// The HTTPS call layer: every exchange with the service goes through call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "obshchee.h"
#include "osnova/tayna.h"

using json = nlohmann::json;

// A refusal by the service: status 400 or higher with a JSON body. The error's
// text is Message alone; the answer travels along for callers that read more.
struct apiError {
  std::int64_t Code = 0;
  std::string Message;
  bool Revoked = false;
  std::string Machine;
  json Ответ;
};

// libcurl's start-up and the two clients, now rather than at the first call:
// under Wine that start-up loads the system's whole stack of security packages
// (about 10 ms, several times that on a busy machine), which a task can take
// on ahead while the process does other work.
void подготовитьКлиентов();

// The error of a call refused by the service, if it is one.
const apiError *какОтказ(const Ошибка &о);

// One request to the service with an optional bearer token and JSON body;
// returns the answer as a JSON object (an empty object for an empty or non-JSON
// success). Races the connections to the bases in their order (a base that has
// not connected within a short step does not hold the next back) and sends the
// request on the first one set up; never repeats a request that may have been
// carried out, never follows redirects. A GET or HEAD with no answer begun in a
// few seconds goes to the next base as well.
Итог<json> call(std::string_view method, std::string_view path, const std::string &token,
                const json *body = nullptr);

// The bases in the order call tries them: the last good one, then the list.
std::vector<std::string> базыВызова();
// A GET of path raced over базы as call races them, for the polls that run
// every few seconds: no journal line, no word on a long wait. The base whose
// answer was taken, or the failure.
Итог<std::string> опросить(std::string_view path, const std::vector<std::string> &базы);

// Run once, at the first answer the service gave that call accepted (any
// status the service answers in its own JSON, 401 included): TLS, the pin and
// the service all worked. Installed by the entry point before any call.
void поставитьПриПервомОтвете(std::function<void()> fn);
// Told once by a call that has waited about 3 seconds what it waits for (a
// finished sentence): a console command shows it. Installed before any call.
void поставитьОжидание(std::function<void(const std::string &)> fn);
// Whether any exchange since the start got as far as a connection to a base.
bool базыПринималиСоединение();
// The tunnel went up or down. A kept connection opened before leads the old
// way (into a tunnel that is gone, or from an address the tunnel now drops)
// and would hold its request to the time limit: no call uses one again.
void маршрутСменился();

// A user sentence for a refusal by the service, or empty text when the error
// is worth retrying (5xx, 429, transport, others).
std::string отказСервера(const Ошибка &о);

// The pinned-digest form of a certificate's key: base64 of SHA-256 of its
// SubjectPublicKeyInfo (DER).
std::string отпечатокКлюча(std::string_view spkiDer);

// Distinguished outcomes of call.
extern const Ошибка нетСвязи;
extern const Ошибка неизвестноВыполнено;
extern const Ошибка ответилДругой;

// The transport beneath call, for the few callers that speak to the bases
// directly (downloads, measurements): one request with the client chosen for
// the URL's host, no redirects, the 30-second limit and the body cap given.
struct HttpОтвет {
  long статус = 0;
  osnova::Тайна тело;     // a sign-in's carries the token
  bool отправлен = false; // the request was written completely
};
Итог<HttpОтвет> запрос(std::string_view method, const std::string &url, const std::string &token,
                       const std::string *тело, size_t предел = 4 * 1024 * 1024);

// A GET whose body is streamed instead of kept: the updater's downloads. The
// client is chosen for the host as above (our address bases are pinned); no
// redirect is followed, its target comes back for the caller to judge; the
// limit covers the whole transfer. принять sees the status and the announced
// length before any byte of the body and says whether the body is wanted
// (or fails the transfer); кусок takes each piece of a wanted body in turn and
// may fail the transfer.
struct НачалоОтвета {
  long статус = 0;
  std::int64_t длина = -1; // -1: not announced
  std::string перенаправление;
};
// Carried by a failure before any answer arrived: nothing came back at all.
struct БезОтвета {};
Итог<НачалоОтвета> скачатьПотоком(const std::string &url, long секунд,
                                  const std::function<Итог<bool>(const НачалоОтвета &)> &принять,
                                  const std::function<Готово(std::string_view)> &кусок);
