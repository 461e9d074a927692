#include "porucheniya_windows.h"

#include <atomic>

#include <nlohmann/json.hpp>

#include "admin.h"
#include "api.h"
#include "diagnostika.h"
#include "nomer/nomer.h"
#include "operacii.h"
#include "oshibki/oshibki.h"
#include "otkat.h"
#include "otzyv_windows.h"
#include "podklyuchenie.h"
#include "store.h"
#include "tunnel.h"
#include "update.h"
#include "zhurnal.h"

namespace {

// A task put an update in place: the tray hands over once the pass is done.
std::atomic<bool> передатьПослеПоручений{false};

// The failure text of an action that stopped through fatal, or empty text.
std::string провал(const std::string &начало, const std::function<void()> &fn) {
  const std::string сбой = безПаники(fn);
  return сбой.empty() ? std::string() : начало + oshibki::Попонятнее(сбой);
}

void отчитаться(const std::string &токен, std::int64_t номер, const std::string &итог) {
  const json тело = {{"id", номер}, {"itog", итог}};
  if (auto ответ = call("POST", "/v1/komanda-itog", токен, &тело); !ответ)
    лог("поручение %d: итог не отправился: %v", номер, ответ.error());
}

} // namespace

std::string безПаники(const std::function<void()> &fn) {
  try {
    fn();
  } catch (...) {
    return значениеСбоя();
  }
  return {};
}

std::string исполнить(std::int64_t номер, const std::string &что, const std::string &параметр) {
  if (что == "obnovit") {
    // The hand-over to the new files waits until the pass has sent its results.
    ИтогОбновления итог;
    const std::string п = провал("обновление не прошло: ", [&] {
      итог = команда_обновить({.молча = true, .сама = true}, false);
    });
    if (!п.empty()) return п;
    switch (итог.исход) {
    case Исход::Поставлено:
      передатьПослеПоручений = true;
      return "обновление поставлено: версия " + итог.версия;
    case Исход::Последняя:
      return "обновление проверено: " + итог.текст;
    case Исход::Отказано:
      return "обновление отклонено: " + итог.текст;
    default:
      return "обновление не прошло: " + итог.текст;
    }
  }
  if (что == "zhurnal") {
    const Готово итог = отправитьЖурнал("po-prosbe");
    return итог ? "журнал отправлен" : "журнал не ушёл: " + итог.error().Текст();
  }
  if (что == "otklyuchit") {
    const std::string п = провал("не отключилось: ", команда_отключить);
    if (!п.empty()) return п;
    // A removal that needs the user's consent is held back here.
    if (туннельРаботает()) return "не отключилось: туннель всё ещё работает";
    return "отключено";
  }
  if (что == "diagnostika") return краткаяДиагностика();
  if (что == "podklyuchit") {
    // The command line's reading: no number means the selected service, and
    // digits too long for a number are refused rather than taken as that.
    const auto n = nomer::Услуги(параметр);
    if (!n) return "не подключилось: " + n.error().Текст();
    const std::string п = провал("не подключилось: ", [&] { команда_подключить(*n); });
    if (!п.empty()) return п;
    const auto s = прочитатьСостояние();
    return Ф("подключено, услуга №%d", s ? s->ActiveUsi : *n);
  }
  if (что == "pereklyuchit") {
    const std::string п = провал("не переподнялось: ", [] {
      команда_отключить();
      команда_подключить(0);
    });
    return п.empty() ? "переподключено" : п;
  }
  return "такого поручения программа не знает";
}

void выполнитьПоручения() {
  const auto состояние = прочитатьСостояние();
  if (!состояние) return;
  const auto токен = состояние->Token();
  if (!токен || токен->empty()) return;
  const auto поручения = apiПоручения(*токен);
  if (!поручения) {
    // A revocation or sign-out is acted upon; a network failure waits for the next pass.
    (void)закрытьПоОтзыву(поручения.error(), *токен);
    return;
  }
  for (const Поручение &п : *поручения) {
    // Asked by the server, not by the person at the computer: no consent
    // prompt and no window on any of these roads.
    std::string итог;
    безОкнаПрав([&] { итог = исполнить(п.Номер, п.Что, п.Параметр); });
    лог("поручение %d (%s %s): %s", п.Номер, п.Что, п.Параметр, итог);
    отчитаться(*токен, п.Номер, итог);
  }
  // Not handed over: this tray goes on, as it was.
  if (передатьПослеПоручений.exchange(false) && protsess::режимЗначка) (void)передатьНовойВерсии();
}

void сторожитьПоручения() {
  каждые("поручения", паузаПоручений, паузаПоручений, выполнитьПоручения);
}
