#include "akkaunt.h"

#include <algorithm>

#include "klient-imya.h"
#include "vyvod.h"
#include "oshibki/oshibki.h"
#include "telemetry.h"
#include "raskladka/raskladka.h"
#include "uslugi.h"
#include "zhurnal.h"

namespace {

bool одноИз(std::string_view слово, std::initializer_list<std::string_view> слова) {
  return std::find(слова.begin(), слова.end(), слово) != слова.end();
}

} // namespace

void команда_вход(const std::string &код) {
  if (auto г = войтиПоКоду(код); !г) fatal(г.error().Текст());
  вывести("Вход выполнен.\n");
  команда_услуги();
}

void команда_услуги() {
  State s = loadState();
  const osnova::Тайна т = токен(s);
  auto учётка = apiMe(т);
  if (!учётка) fatal(учётка.error().Текст());
  запомнитьКлиента(s, учётка->имя, учётка->номер);
  вывести(raskladka::ТекстУслуг(*учётка, s.ActiveUsi));
}

void показатьРазборСервера() {
  const State s = loadState();
  const osnova::Тайна т = токен(s);
  if (т.empty() || s.ActiveUsi <= 0) return;
  auto разбор = apiРазбор(т, s.ActiveUsi);
  if (!разбор) {
    лог("разбор с сервера не получен: %v", разбор.error());
    return;
  }
  вывести(raskladka::ТекстРазбора(*разбор));
}

void команда_проверить() {
  показатьРазборСервера();
  auto кто = apiWhoami();
  if (!кто) {
    вывестиПровал("Не удалось спросить сервер: " + кто.error().Текст() + "\n");
    return;
  }
  if (кто->exit.empty()) {
    вывестиПровал("Сервер не назвал ожидаемый выход — проверить нечем.\n");
    return;
  }
  вывести(Ф("Сервер видит нас как %s, ожидаемый выход %s\n", кто->ip, кто->exit));
  вывести(кто->ip == кто->exit
              ? "Защищено: трафик идёт через туннель.\n"
              : "Трафик идёт МИМО туннеля. Проверьте, что туннель поднят: zelk состояние\n");
}

void команда_автопродление(const std::string &слово) {
  const State s = loadState();
  const auto выбор = услугаИВход(s);
  if (!выбор) return;
  const std::string с = osnova::ВНижнийРегистр(osnova::Обрезать(слово));
  bool вкл;
  if (одноИз(с, {"on", "да", "вкл", "включить"}))
    вкл = true;
  else if (одноИз(с, {"off", "нет", "выкл", "выключить"}))
    вкл = false;
  else {
    вывестиПровал("Как пользоваться: zelk автопродление вкл  (или выкл)\n");
    return;
  }
  auto итог = apiАвтопродление(выбор->токен, выбор->usi, вкл);
  if (!итог) {
    вывестиПровал("Не удалось изменить: " + oshibki::Попонятнее(итог.error().Текст()) + "\n");
    return;
  }
  // What the server says it now does, which need not be what was asked.
  вывести(*итог ? "Автопродление включено — деньги спишутся сами, услуга не прервётся.\n"
                : "Автопродление выключено — по окончании срока услуга остановится.\n");
  событие("info", "avtobill", Ф("автопродление=%v", *итог), выбор->usi);
}

void команда_трафик() {
  const State s = loadState();
  const osnova::Тайна т = токен(s);
  if (т.empty()) {
    вывестиПровал("Сначала войдите: zelk вход КОД\n");
    return;
  }
  auto дни = apiПоДням(т);
  if (!дни) {
    вывестиПровал("Не удалось получить историю: " + oshibki::Попонятнее(дни.error().Текст()) +
                  "\n");
    return;
  }
  if (дни->empty()) {
    вывести("Истории пока нет — она появится после первых подключений.\n");
    return;
  }
  вывести(raskladka::ТекстТрафика(*дни));
}

std::optional<ВыбраннаяУслуга> услугаИВход(const State &s) {
  if (s.ActiveUsi <= 0) {
    вывестиПровал("Сначала выберите услугу: zelk услуги\n");
    return std::nullopt;
  }
  osnova::Тайна т = токен(s);
  if (т.empty()) {
    вывестиПровал("Сначала войдите: zelk вход КОД\n");
    return std::nullopt;
  }
  return ВыбраннаяУслуга{.usi = s.ActiveUsi, .токен = std::move(т)};
}
