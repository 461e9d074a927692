/*
 * Measures the link, asks the service for another entry, moves the tunnel onto the new
 * configuration and measures again, then lets podbor::Решение judge the two figures. Going back
 * repeats the switch and the move with the old entry's number. A failed step ends the command
 * there and does not undo the steps before it. Messages go through one Речь object, whose last
 * text becomes the return value.
 */
#include "podbor_vhoda.h"

#include <array>

#include "akkaunt.h"
#include "operacii.h"
#include "oshibki/oshibki.h"
#include "podbor/podbor.h"
#include "podklyuchenie.h"
#include "skorost.h"
#include "store.h"
#include "telemetry.h"
#include "tunnel.h"
#include "uvedomlenie.h"
#include "vyvod.h"
#include "zhurnal.h"

namespace {

// Printed as a line of its own and remembered as the last thing said.
struct Речь {
  // Overwritten by each message, so it must be read after the final one.
  std::string последнее;
  void operator()(const std::string &текст) {
    вывести(текст + "\n");
    последнее = текст;
  }
  // The last word of a pick that did not do what was asked.
  void провал(const std::string &текст) {
    (*this)(текст);
    поставитьСтатус(Статус::Провал);
  }
};

std::string понятно(const Ошибка &о) {
  return oshibki::Попонятнее(о.Текст());
}

// The new configuration failed its check before anything changed.
bool непроверена(const Ошибка &о) {
  // An error that carries no stage counts as a failure of the tunnel, not of the check.
  const ошибкаПерехода *этап = о.Данные<ошибкаПерехода>();
  return этап && этап->этап == "проверка";
}

// The command line's events go out before it ends; the tray's in the background.
void событиеПодбора(const std::string &имя, const std::string &подробности, std::int64_t usi) {
  if (protsess::режимЗначка)
    событие("info", имя, подробности, usi);
  else
    событиеСразу("info", имя, подробности, usi);
}

} // namespace

std::int64_t замерОтклика() {
  std::array<std::int64_t, 5> пробы{};
  for (std::int64_t &п : пробы) {
    const std::int64_t нс = замерЗадержки();
    // Nanoseconds to whole milliseconds: 800000 ns becomes 0 and still counts as an answer, while
    // zero or less from the probe becomes −1, which Середина leaves out.
    п = нс > 0 ? нс / 1000000 : -1;
  }
  return podbor::Середина(пробы);
}

std::string команда_подобрать_вход() {
  Речь сказать;
  State s = loadState();
  const auto выбор = услугаИВход(s);
  // Nothing has been said through сказать yet, so this returns empty text.
  if (!выбор) return сказать.последнее;
  const std::int64_t usi = выбор->usi;
  const osnova::Тайна &token = выбор->токен;
  const auto найдена = s.Pairs.find(usi);
  if (найдена == s.Pairs.end()) {
    сказать.провал("Нет сохранённой пары для этой услуги — подключитесь заново");
    return сказать.последнее;
  }
  // A copy: the move onto the new configuration rewrites the state's own.
  const Pair пара = найдена->second;
  if (!туннельРаботает()) {
    сказать.провал("Сначала подключитесь: мерить нечего");
    return сказать.последнее;
  }
  // Has to be taken before the switch, while the tunnel still runs over the old entry; without
  // this figure there is nothing to compare with, so the command stops before changing anything.
  const std::int64_t до = замерОтклика();
  if (до == -1) {
    сказать.провал("Не удалось замерить связь — попробуйте ещё раз");
    return сказать.последнее;
  }
  сказать(Ф("Отклик сейчас %d мс, пробую другой вход…", до));
  // Asked before the switch, because afterwards the current entry is the new one. A result of zero
  // or less does not stop the pick; it only rules out the way back.
  const std::int64_t прежний = apiВход(token, usi);
  const auto новая = apiSwitch(token, usi, 0);
  if (!новая) {
    лог("подбор: смена не удалась: %v", новая.error());
    сказать.провал("Не удалось сменить вход: " + понятно(новая.error()));
    return сказать.последнее;
  }
  if (auto п = перейтиНаКонфигурацию(s, usi, пара, *новая); !п) {
    // A failed check is worded apart because the entry in use has not changed then; the other
    // message is for a tunnel that did not come up.
    if (непроверена(п.error()))
      сказать.провал("Вход не сменён: сервер выдал негодную настройку — " + п.error().Текст());
    else
      сказать.провал("Новый вход выдан, но туннель не поднялся: " + понятно(п.error()));
    return сказать.последнее;
  }
  const std::int64_t после = замерОтклика();
  const podbor::ИтогПодбора решение = podbor::Решение(до, после);
  лог("подбор: было=%d стало=%d вернуть=%v", до, после, решение.вернуть);
  if (!решение.вернуть) {
    событиеПодбора("podbor_ok", решение.сообщение, usi);
    уведомить("ZELK", решение.сообщение);
    сказать(решение.сообщение);
    return сказать.последнее;
  }
  // By now the tunnel is on the new entry, and without the old number it stays there.
  if (прежний <= 0) {
    сказать.провал(решение.сообщение + " Но вернуть прежний не могу: сервер не назвал его номер.");
    return сказать.последнее;
  }
  сказать("Возвращаю прежний вход…");
  const auto обратно = apiSwitch(token, usi, прежний);
  if (!обратно) {
    сказать.провал("Вернуть прежний вход не вышло, остались на новом: " + понятно(обратно.error()));
    return сказать.последнее;
  }
  // The first move may have rewritten the stored pair, so the way back starts from what the state
  // holds now; the earlier copy serves only when the entry is gone from the map.
  const Pair нынешняя = s.Pairs.count(usi) ? s.Pairs.at(usi) : пара;
  if (auto п = перейтиНаКонфигурацию(s, usi, нынешняя, *обратно); !п) {
    if (непроверена(п.error()))
      сказать.провал(
          "Прежний вход не вернулся, остались на новом: сервер выдал негодную настройку — " +
          п.error().Текст());
    else
      сказать.провал("Прежний вход выдан, но туннель не поднялся: " + понятно(п.error()));
    return сказать.последнее;
  }
  // Reported only once the move back has succeeded, with the text of the verdict that caused it.
  событиеПодбора("podbor_nazad", решение.сообщение, usi);
  уведомить("ZELK", решение.сообщение);
  сказать(решение.сообщение);
  return сказать.последнее;
}
