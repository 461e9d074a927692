/*
 * Prints what is known of the account and the connection, taking the saved state first and the
 * server's answer second. Without a saved token it stops at once. When the account request fails,
 * the account stays empty, so the balance and service lines drop out while the key, tunnel and
 * autostart lines are still printed. The route is checked only while the tunnel works.
 */
#include "sostoyanie.h"

#include "akkaunt.h"
#include "autostart.h"
#include "klient-imya.h"
#include "vyvod.h"
#include "otvety/otvety.h"
#include "tunnel.h"

// A debt is shown twice, as the signed balance and as the sum to pay: -250 gives "-250 руб." and
// "к оплате 250 руб.".
std::string строкаБаланса(double баланс) {
  if (баланс < 0)
    return Ф("Баланс: %.0f руб. · работает по счёту, к оплате %.0f руб.\n", баланс, -баланс);
  return Ф("Баланс: %.0f руб.\n", баланс);
}

// Empty when nothing is selected (0) or the account has no service with that number, so the caller
// prints the result without a check.
std::string текстВыбраннойУслуги(const Учётка &у, std::int64_t выбрана) {
  if (выбрана == 0) return {};
  for (const Service &с : у.услуги) {
    if (с.Usi != выбрана) continue;
    std::string т =
        Ф("\nУслуга №%d · %s · %s\n", с.Usi, обрезатьДо(показанноеИмя(с), 40), словоВида(с.Kind));
    т += Ф("Состояние: %s, оплачена до %s\n", с.Status, показаннаяДата(с.Expire));
    if (!с.Entry.empty()) т += Ф("Точка входа: %s\n", с.Entry);
    return т;
  }
  return {};
}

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
    вывести(заголовокСчёта(у.имя, у.номер) + "\n");
    вывести(строкаБаланса(у.баланс));
  }
  вывести(текстВыбраннойУслуги(у, s.ActiveUsi));
  вывести(строкаКлюча(s));
  вывести("\n");
  состояниеТуннеля();
  if (туннельРаботает()) {
    // The address the server saw is compared with the exit it expects. An empty exit leaves
    // nothing to compare, so it is reported as no answer and not as a leak.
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
