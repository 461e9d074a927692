// The tray role in this process, on the display: its menu as the module reads
// it back, and its end through "Закрыть". Runs in the display's own ctest run
// (win-lotok), whose process may hold the single-instance lock.
#include "tray.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "admin.h"
#include "komanda_windows.h"
#include "podklyuchenie.h"
#include "podstavnoy.h"
#include "store.h"
#include "tunnel.h"
#include "uslugi.h"
#include "vremenno.h"
#include "win/ozhidanie.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

bool ждать(const std::function<bool()> &условие, int секунд = 30) {
  return win::ждатьПока(условие, std::chrono::seconds(секунд), std::chrono::milliseconds(50));
}

// The entries as the module reads them back.
std::vector<lotok::Запись> подменю() {
  std::vector<lotok::Запись> в;
  for (const auto &з : lotok::Содержимое())
    if (з.уровень == 1) в.push_back(з);
  return в;
}
lotok::Запись пункт(const std::string &заголовок) {
  for (const auto &з : lotok::Содержимое())
    if (з.заголовок == заголовок) return з;
  return {};
}
std::string статус() {
  return lotok::Содержимое().at(2).заголовок;
}

// Each test runs a tray, and a process holds one: ctest runs them one process each.
TEST(LotokZnachok, BezVhoda) {
  if (win::переменная("DISPLAY").empty()) GTEST_SKIP() << "needs a display (Xvfb)";
  // A user of its own: no sign-in, no settings.
  ВременныйКаталог дом;
  Переменная appdata("APPDATA", дом.путь());
  Переменная local("LOCALAPPDATA", дом.путь());
  // Autostart off, as on a fresh machine (a connect of another test may have switched it on).
  RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                     L"ZELK");
  забратьОблако();
  НитьТеста значок([] { команда_окно(false); }, lotok::Выйти);
  // The menu is whole when the services submenu got its line.
  ASSERT_TRUE(ждать([] {
    const auto м = lotok::Содержимое();
    return std::any_of(м.begin(), м.end(), [](const lotok::Запись &з) { return з.уровень == 1; });
  })) << хвостЖурнала(30);

  struct Ждём {
    const char *заголовок; // nullptr for a separator
    const char *подсказка;
    bool отключён, отмечен;
    int уровень = 0;
  };
  const Ждём ждём[] = {
      {"Открыть ZELK", "Окно программы", false, false},
      {nullptr, "", false, false},
      {"*", "Что сейчас происходит", true, false}, // the watcher's line by now
      {nullptr, "", false, false},
      {"Подключить", "Поднять туннель", false, false},
      {"Отключить", "Опустить туннель", false, false},
      {"Проверить связь", "Идёт ли трафик через туннель", false, false},
      {"Замер скорости", "Измерить приём и отдачу через туннель", false, false},
      {"Подобрать точку входа", "Замерю связь, переключу и верну прежний вход, если станет хуже",
       false, false},
      {"Сменить точку входа", "Если вход заблокирован у вашего провайдера — переехать на другой",
       false, false},
      {nullptr, "", false, false},
      {"Баланс: …", "Состояние счёта", true, false},
      {"Мои услуги", "Выбрать услугу", false, false},
      {"Сначала войдите по коду из бота", "", true, false, 1},
      {"Отчёт для поддержки", "Собрать и отправить сведения о связи", false, false},
      {"Проверить обновление", "Проверить и поставить новую версию программы онлайн", false, false},
      {"Закрыть", "Скрыть значок; туннель останется", false, false},
      {"Запускать с Windows", "Значок появится сам при входе", false, false},
      {"Обновляться самостоятельно", "Ставить новые версии без вопросов", false, true},
      {"Не пускать трафик мимо VPN",
       "При обрыве связь пропадёт, но ничего не утечёт открытым. Домашние устройства станут "
       "недоступны",
       false, false},
      {"Войти по коду", "Ввести код из бота @veradoravuvi", false, false},
  };
  const auto меню = lotok::Содержимое();
  ASSERT_EQ(меню.size(), std::size(ждём));
  int закрыть = 0;
  for (size_t i = 0; i < меню.size(); ++i) {
    SCOPED_TRACE(i);
    const Ждём &ж = ждём[i];
    EXPECT_EQ(меню[i].разделитель, ж.заголовок == nullptr);
    if (ж.заголовок && std::string(ж.заголовок) != "*") {
      EXPECT_EQ(меню[i].заголовок, ж.заголовок);
    }
    EXPECT_EQ(меню[i].подсказка, ж.подсказка);
    EXPECT_EQ(меню[i].отключён, ж.отключён);
    EXPECT_EQ(меню[i].отмечен, ж.отмечен);
    EXPECT_EQ(меню[i].уровень, ж.уровень);
    if (меню[i].заголовок == "Закрыть") закрыть = меню[i].ид;
  }
  // The state watcher writes the status line within its first cycle.
  EXPECT_TRUE(ждать([] { return lotok::Содержимое()[2].заголовок == "Не подключено"; }));

  // The speed test says on the status line why it cannot run (until the
  // watcher's next cycle writes it again).
  const int замер = меню[7].ид;
  lotok::Нажать(замер);
  EXPECT_TRUE(win::ждатьПока(
      [] {
        return lotok::Содержимое()[2].заголовок ==
               "Замер не удался: нужно войти: возьмите код в боте";
      },
      std::chrono::seconds(30), std::chrono::milliseconds(5)));

  // Not signed in: the window was asked for once, by the sign-in prompt ("tray" shows none itself).
  std::vector<std::string> строки;
  const auto есть = [&](const char *часть) {
    const auto новые = забратьОблако();
    строки.insert(строки.end(), новые.begin(), новые.end());
    return std::any_of(строки.begin(), строки.end(),
                       [&](const std::string &с) { return с.find(часть) != std::string::npos; });
  };
  EXPECT_TRUE(ждать([&] { return есть("вход слетел — спрашиваю код"); }));
  EXPECT_TRUE(ждать([&] { return есть("окно: просьба показать окно"); }));
  EXPECT_EQ(std::count_if(строки.begin(), строки.end(),
                          [](const std::string &с) {
                            return с.find("окно: просьба показать окно") != std::string::npos;
                          }),
            1);

  lotok::Нажать(закрыть);
  значок.дождаться();
  EXPECT_EQ(lotok::Окно(), 0u);
  protsess::режимЗначка = false;
}

int установок(const std::string &записи) {
  const std::string текст = прочестьФайл(записи + "\\wireguard.jsonl");
  int n = 0;
  for (size_t p = 0; (p = текст.find("/installtunnelservice", p)) != std::string::npos; ++p) ++n;
  return n;
}

// Signed in with two services: the submenu and the balance, one connect for two
// quick clicks, and the status line and tooltip following the tunnel.
TEST(LotokZnachok, Podklyuchenie) {
  if (win::переменная("DISPLAY").empty()) GTEST_SKIP() << "needs a display (Xvfb)";
  ВременныйКаталог дом, записи;
  Переменная appdata("APPDATA", дом.путь());
  Переменная local("LOCALAPPDATA", дом.путь());
  Переменная zapisi("ZELK_ZAPISI", записи.путь());
  podstavnoy::сбросить();
  const auto счёт = podstavnoy::управление(
      "POST", "/account",
      {{"services",
        {{{"label", "Очень длинное название услуги дома"}},
         {{"label", ""}, {"title", "Телефон"}, {"kind", "mobile"}, {"status", "BLOCKED"}}}},
       {"name", "Анна"},
       {"balance", -0.5}});
  ASSERT_TRUE(счёт.is_object()) << "stand-in service not running";
  const std::int64_t первая = счёт["services"][0], вторая = счёт["services"][1];
  ASSERT_TRUE(войтиПоКоду(счёт["code"]));
  // The helper is offered once per run, elevated through this very executable,
  // which would run the whole suite: the offer is used up here, without a prompt.
  безОкнаПрав([] { (void)поднятьЧерезПомощника("C:\\nikogda\\zelk.conf"); });
  // Held back, it marks the consent as awaited, which the status would show.
  protsess::ждётСогласия = false;
  НитьТеста значок([] { команда_окно(false); }, lotok::Выйти);
  ASSERT_TRUE(ждать([] { return подменю().size() == 2; })) << хвостЖурнала(30);

  const auto услуги = подменю();
  EXPECT_EQ(услуги[0].заголовок, Ф("№%d · Очень длинное название ус… · компьютер", первая));
  EXPECT_TRUE(услуги[0].отмечен); // the chosen one
  EXPECT_FALSE(услуги[0].отключён);
  EXPECT_EQ(услуги[1].заголовок, Ф("№%d · Телефон · телефон", вторая));
  EXPECT_FALSE(услуги[1].отмечен);
  EXPECT_TRUE(услуги[1].отключён); // not ACTIVE
  EXPECT_EQ(услуги[1].подсказка.rfind("BLOCKED, оплачена до ", 0), 0u) << услуги[1].подсказка;
  const auto меню = lotok::Содержимое();
  EXPECT_EQ(меню[11].заголовок.find("Анна · №"), 0u) << меню[11].заголовок;
  EXPECT_NE(меню[11].заголовок.find(" · по счёту, к оплате 1 руб."), std::string::npos)
      << меню[11].заголовок;

  // Two clicks in a row: the second finds the first action running and is dropped.
  const int подключить = пункт("Подключить").ид;
  lotok::Нажать(подключить);
  lotok::Нажать(подключить);
  ASSERT_TRUE(ждать([] { return статус().rfind("Подключено", 0) == 0; }, 90)) << хвостЖурнала(40);
  Sleep(2000);
  EXPECT_EQ(установок(записи.путь()), 1);
  EXPECT_TRUE(ждать([] { return lotok::Подсказка().find("\nПодключено: ") != std::string::npos; }));
  EXPECT_EQ(lotok::Подсказка().rfind("ZELK — Подключено", 0), 0u) << lotok::Подсказка();
  EXPECT_NE(lotok::Подсказка().find("\nВход: "), std::string::npos) << lotok::Подсказка();
  EXPECT_TRUE(win::естьФайл(stateDir() + "\\podklyucheno.metka"));

  // The report item sends the report at once, as it is while connected.
  lotok::Нажать(пункт("Отчёт для поддержки").ид);
  EXPECT_TRUE(ждать(
      [] {
        const json журналы = podstavnoy::управление("GET", "/logs")["logs"];
        for (const auto &ж : журналы)
          if (ж["body"]["event"] == "diag" &&
              ж["body"]["detail"].get<std::string>().find("\nСлужба туннеля: работает\n") !=
                  std::string::npos)
            return true;
        return false;
      },
      60))
      << хвостЖурнала(30);
  // Its status line, then the action's slot is free for the click below.
  EXPECT_TRUE(ждать([] { return статус().rfind("Отчёт отправлен.", 0) == 0; }, 10)) << статус();
  Sleep(500);

  // Strict routing switched on while up: saved, marked, and the tunnel raised again with it.
  const int строгий = пункт("Не пускать трафик мимо VPN").ид;
  lotok::Нажать(строгий);
  EXPECT_TRUE(ждать([] { return пункт("Не пускать трафик мимо VPN").отмечен; }));
  EXPECT_TRUE(ждать([&] { return установок(записи.путь()) == 2; }, 90)) << хвостЖурнала(30);
  EXPECT_TRUE(loadState().СтрогийРежим());
  EXPECT_TRUE(ждать([] { return статус().rfind("Подключено", 0) == 0; }, 30));

  // The tunnel stopped behind the program's back: the next watcher cycle (5 s) shows it.
  ASSERT_TRUE(
      выполнить(команда(системнаяПрограмма("sc"), {"stop", "WireGuardTunnel$zelk"}), true, true));
  EXPECT_TRUE(ждать([] { return статус() == "Не подключено"; }, 8));
  EXPECT_TRUE(ждать([] { return lotok::Подсказка().find("Подключено:") == std::string::npos; }, 8))
      << lotok::Подсказка();
  EXPECT_FALSE(win::естьФайл(stateDir() + "\\podklyucheno.metka"));

  // Switched off with the tunnel down: it applies at the next connect.
  lotok::Нажать(строгий);
  EXPECT_TRUE(win::ждатьПока(
      [] {
        return статус() == "Домашние устройства снова доступны напрямую. Заработает при следующем "
                           "подключении.";
      },
      std::chrono::seconds(30), std::chrono::milliseconds(5)));
  EXPECT_FALSE(loadState().СтрогийРежим());
  EXPECT_EQ(установок(записи.путь()), 2);

  опустить();
  lotok::Нажать(пункт("Закрыть").ид);
  значок.дождаться();
  protsess::режимЗначка = false;
}

// A sign-in the service no longer knows: the balance says so and the window is asked for once.
TEST(LotokZnachok, VhodSletel) {
  if (win::переменная("DISPLAY").empty()) GTEST_SKIP() << "needs a display (Xvfb)";
  ВременныйКаталог дом;
  Переменная appdata("APPDATA", дом.путь());
  Переменная local("LOCALAPPDATA", дом.путь());
  podstavnoy::сбросить();
  const auto счёт = podstavnoy::управление("POST", "/account", {{"services", 1}});
  ASSERT_TRUE(счёт.is_object()) << "stand-in service not running";
  ASSERT_TRUE(войтиПоКоду(счёт["code"]));
  podstavnoy::управление("POST", "/revoke",
                         {{"account", счёт["account"]}, {"how", "pairing_required"}});
  забратьОблако();
  НитьТеста значок([] { команда_окно(false); }, lotok::Выйти);
  ASSERT_TRUE(ждать([] { return подменю().size() == 1; })) << хвостЖурнала(30);
  EXPECT_EQ(подменю()[0].заголовок, "Вход слетел — войдите по коду из бота");
  EXPECT_TRUE(подменю()[0].отключён);
  EXPECT_TRUE(
      ждать([] { return lotok::Содержимое()[11].заголовок == "Вход слетел · нужен новый код"; }));
  std::vector<std::string> строки;
  EXPECT_TRUE(ждать([&] {
    const auto новые = забратьОблако();
    строки.insert(строки.end(), новые.begin(), новые.end());
    return std::count_if(строки.begin(), строки.end(), [](const std::string &с) {
             return с.find("окно: просьба показать окно") != std::string::npos;
           }) == 1;
  }));
  lotok::Нажать(пункт("Закрыть").ид);
  значок.дождаться();
  protsess::режимЗначка = false;
}

} // namespace
