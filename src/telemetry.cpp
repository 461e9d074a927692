#include "telemetry.h"

#include <windows.h>

#include <memory>

#include "api.h"
#include "chistka/chistka.h"
#include "operacii.h"
#include "store.h"
#include "zhurnal.h"

namespace {

osnova::Тайна токенИлиПусто() {
  return loadState().Token().value_or("");
}

} // namespace

json телоСобытия(const std::string &уровень, const std::string &имя, const std::string &подробности,
                 std::int64_t usi) {
  json тело = {{"level", уровень},
               {"event", имя},
               {"detail", chistka::Вычистить(подробности)},
               {"version", версияПлатформы()},
               {"device", имяКомпьютера()},
               {"platform", "windows"}};
  if (usi > 0) тело["usi"] = usi;
  return тело;
}

void событие(const std::string &уровень, const std::string &имя, const std::string &подробности,
             std::int64_t usi) {
  // Its own short task: the caller never waits for the network. The guard keeps
  // a failure here (a damaged state file in the tray) to this task alone.
  вФонеЗадача("событие", [тело = телоСобытия(уровень, имя, подробности, usi)] {
    // Fire-and-forget: a lost event is not sent again.
    (void)call("POST", "/v1/log", токенИлиПусто(), &тело);
  });
}

void событиеСразу(const std::string &уровень, const std::string &имя,
                  const std::string &подробности, std::int64_t usi) {
  const json тело = телоСобытия(уровень, имя, подробности, usi);
  // An event is worth one try: the journal keeps what happened.
  (void)call("POST", "/v1/log", токенИлиПусто(), &тело);
}

std::string модельКомпьютера() {
  return std::string(osnova::Обрезать("windows amd64"));
}

json телоОтчёта(bool up, std::int64_t usi, bool final, bool автозапуск,
                const std::optional<std::string> &качество) {
  json тело = {{"up", up},
               {"usi", usi},
               {"version", версияПлатформы()},
               {"model", модельКомпьютера()},
               {"net", "кабель"},
               {"platform", "windows"},
               {"final", final},
               {"autoconnect", автозапуск}};
  if (качество) тело["quality"] = *качество;
  return тело;
}

void проходОтчёта(bool &былПоднят, const std::function<bool()> &туннельРаботает,
                  const std::function<bool()> &автозапускВключён) {
  const State s = loadState();
  const auto токен = s.Token();
  if (!токен) return;
  const bool up = туннельРаботает();
  std::optional<std::string> качество;
  if (up && стоитСпрашиватьМаршрут()) {
    if (auto кто = apiWhoami(); кто && !кто->exit.empty())
      качество = кто->ip == кто->exit ? "ok" : "мимо";
  }
  const json тело = телоОтчёта(up, s.ActiveUsi, былПоднят && !up, автозапускВключён(), качество);
  // Fire-and-forget: the next pass reports afresh.
  (void)call("POST", "/v1/stat", *токен, &тело);
  былПоднят = up;
}

void отчёты(std::function<bool()> туннельРаботает, std::function<bool()> автозапускВключён) {
  каждые("отчёты", std::chrono::seconds(0), std::chrono::minutes(1),
         [былПоднят = std::make_shared<bool>(false), туннельРаботает = std::move(туннельРаботает),
          автозапускВключён = std::move(автозапускВключён)] {
           проходОтчёта(*былПоднят, туннельРаботает, автозапускВключён);
         });
}

json телоЛога(const std::string &имя, const std::vector<std::string> &пакет) {
  std::string detail;
  for (size_t i = 0; i < пакет.size(); ++i) detail += (i ? "\n" : "") + пакет[i];
  return {{"level", "debug"},          {"event", имя},
          {"detail", detail},          {"version", версияПлатформы()},
          {"device", имяКомпьютера()}, {"platform", "windows"}};
}

json телоЖурнала(const std::vector<std::string> &пакет, std::int64_t usi) {
  json тело = телоЛога("clientlog", пакет);
  тело["usi"] = usi;
  return тело;
}

void слитьЛогВОблако(bool изФатальной) {
  // Each flush takes a disjoint part of the buffer, so two flushes at once
  // never send a line twice; the lock is not held over the network.
  const std::vector<std::string> строки = забратьОблако();
  if (строки.empty()) return;
  State s;
  if (изФатальной) {
    // fatal's own flush: an unreadable state must not start a second fatal.
    if (auto прочитано = прочитатьСостояние()) s = std::move(*прочитано);
  } else {
    s = loadState();
  }
  const osnova::Тайна токен = s.Token().value_or("");
  for (const auto &пакет : нарезать(строки)) {
    const json тело = телоЖурнала(пакет, s.ActiveUsi);
    // Fire-and-forget: shipped lines are not kept for another try.
    (void)call("POST", "/v1/log", токен, &тело);
  }
}
