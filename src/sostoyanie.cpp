#include "sostoyanie.h"

#include "autostart.h"
#include "klient-imya.h"
#include "vyvod.h"
#include "otvety/otvety.h"
#include "raskladka/raskladka.h"
#include "tunnel.h"

std::string строкаКлюча(const State &s) {
  const auto пара = s.Pairs.find(s.ActiveUsi);
  if (пара == s.Pairs.end()) return "Свой ключ: ещё не создан — появится при первом подключении\n";
  return Ф("Свой ключ: %s, поколение %d\n", otvety::Короче(пара->second.DevicePub),
           пара->second.Generation);
}

void команда_состояние() {
  State s = loadState();
  if (s.TokenSealed.empty()) {
    вывести("Вход не выполнен. Возьмите код в боте: zelk вход <код>\n");
    return;
  }
  const auto т = s.Token();
  if (!т) fatal(т.error().Текст());
  Учётка у;
  if (auto me = apiMe(*т); !me) {
    вывести("Нет связи с сервером — показываю, что знаю сам.\n");
  } else {
    у = *me;
    запомнитьКлиента(s, у.имя, у.номер);
    вывести(raskladka::ЗаголовокСчёта(у.имя, у.номер) + "\n");
    вывести(raskladka::СтрокаБаланса(у.баланс));
  }
  вывести(raskladka::ТекстВыбраннойУслуги(у, s.ActiveUsi));
  вывести(строкаКлюча(s));
  вывести("\n");
  состояниеТуннеля();
  if (туннельРаботает()) {
    const auto кто = apiWhoami();
    if (!кто || кто->exit.empty())
      вывести("Проверка маршрута: не удалось спросить сервер\n");
    else if (кто->ip == кто->exit)
      вывести(Ф("Проверка маршрута: защищено (сервер видит %s)\n", кто->ip));
    else
      вывести(Ф("Проверка маршрута: ТРАФИК ИДЁТ МИМО туннеля (видят %s, ожидался %s)\n", кто->ip,
                кто->exit));
  }
  вывести(Ф("Автозапуск с Windows: %s\n", автозапускВключён() ? "включён" : "выключен"));
}
