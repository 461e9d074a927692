/*
 * Asks the server for another entry point for the chosen service, then moves the locally saved
 * pair to the configuration it returned. The server's switch comes first, so a failure after it
 * does not mean that nothing changed there, and the later messages depend on the stage that
 * failed. The event and the notification are sent only after the whole move succeeded.
 */
#include "smena_vhoda.h"

#include "akkaunt.h"
#include "oshibki/oshibki.h"
#include "operacii.h"
#include "podklyuchenie.h"
#include "store.h"
#include "telemetry.h"
#include "uvedomlenie.h"
#include "vyvod.h"
#include "zhurnal.h"

namespace {

std::string понятнее(const Ошибка &о) {
  return oshibki::Попонятнее(о.Текст());
}

} // namespace

void команда_сменить_вход() {
  State s = loadState();
  const auto выбор = услугаИВход(s);
  if (!выбор) return;
  const std::int64_t usi = выбор->usi;
  вывести("Меняю точку входа…\n");
  const auto привязка = apiSwitch(выбор->токен, usi, 0);
  if (!привязка) {
    лог("смена входа: %v", привязка.error());
    вывестиПровал("Не удалось сменить вход: " + понятнее(привязка.error()) + "\n");
    return;
  }
  const auto пара = s.Pairs.find(usi);
  if (пара == s.Pairs.end()) {
    // The server has moved the service already: the next connect fetches the
    // new configuration.
    вывестиПровал("Нет сохранённой пары для этой услуги — подключитесь заново\n");
    return;
  }
  // A copy: the move saves the state, and the pair lives inside it.
  const Pair прежняя = пара->second;
  if (auto п = перейтиНаКонфигурацию(s, usi, прежняя, *привязка); !п) {
    // The failed stage travels as data attached to the error. Without that data имя stays empty
    // and the last branch words the message, as it does for a stage not named here.
    const ошибкаПерехода *этап = п.error().Данные<ошибкаПерехода>();
    const std::string имя = этап ? этап->этап : std::string();
    лог("смена входа: этап=%s: %v", имя, п.error());
    // The server's own wording is shown here, without понятнее, because it says what is wrong with
    // the configuration.
    if (имя == "проверка")
      вывестиПровал("Вход не сменён: сервер выдал негодную настройку — " + п.error().Текст() +
                    "\n");
    else if (имя == "сохранить")
      вывестиПровал("Новая конфигурация получена, но сохранить не вышло: " + понятнее(п.error()) +
                    "\n");
    else if (имя == "ключ")
      вывестиПровал("Не удалось прочитать ключ: " + п.error().Текст() + "\n");
    else
      вывестиПровал("Вход сменён, но туннель не поднялся: " + понятнее(п.error()) + "\n");
    return;
  }
  событие("info", "switch_entry", "клиент сменил точку входа", usi);
  уведомить("ZELK", "Точка входа сменена, связь восстановлена.");
  вывести("Готово: услуга переехала на другой вход.\n");
}
