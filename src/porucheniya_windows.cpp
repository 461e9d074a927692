#include "porucheniya_windows.h"

#include <thread>

#include <nlohmann/json.hpp>

#include "admin.h"
#include "api.h"
#include "diagnostika.h"
#include "nomer/nomer.h"
#include "operacii.h"
#include "oshibki/oshibki.h"
#include "otzyv_windows.h"
#include "podklyuchenie.h"
#include "store.h"
#include "tunnel.h"
#include "update.h"
#include "zhurnal.h"

namespace {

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
    const std::string п = провал("обновление не прошло: ", [] { команда_обновить(true); });
    return п.empty() ? "обновление проверено" : п;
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
    (void)закрытьПоОтзыву(поручения.error());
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
}

void сторожитьПоручения() {
  СбоиПроходов сбои;
  for (;;) {
    std::this_thread::sleep_for(паузаПоручений);
    (void)пройти("поручения", сбои, выполнитьПоручения);
  }
}
