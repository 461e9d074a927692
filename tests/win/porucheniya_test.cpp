// The server's tasks as the stand-in hands them out and receives their
// results, and the one-line status they report.
#include "porucheniya_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "diagnostika.h"
#include "operacii.h"
#include "po_adresu.h"
#include "podstavnoy.h"
#include "store.h"
#include "tunnel.h"
#include "uslugi.h"
#include "vremenno.h"
#include "vyvod.h"
#include "win/fayly.h"
#include "zhurnal.h"

namespace {

using podstavnoy::управление;

// The tray's mode for the length of a test: fatal then ends only the task.
class РежимЗначка {
public:
  // The flag belongs to the whole process and the destructor sets it to false instead of restoring
  // an earlier value, so these objects must not be nested.
  РежимЗначка() { protsess::режимЗначка = true; }
  ~РежимЗначка() { protsess::режимЗначка = false; }
};

class Поручения : public ::testing::Test {
protected:
  void SetUp() override {
    podstavnoy::сбросить();
    // A null answer means nobody is listening. Stopping here gives one clear message in place of a
    // series of unrelated failures.
    ASSERT_FALSE(управление("GET", "/faults").is_null()) << "the stand-in is not running";
    запомнитьБазу("");
    опустить();
  }
  // The tunnel lives outside the temporary directories, so it has to be lowered explicitly or it
  // would still be up for the next test.
  void TearDown() override {
    опустить();
    podstavnoy::сбросить();
  }

  // Signs in to a fresh account whose services are 12 and 13 (the stand-in
  // numbers them from 12 after a reset), 13 selected.
  void войти() {
    // The ASSERTs in here return from this method only, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop when the sign-in fails.
    учётка = управление("POST", "/account", {{"services", 2}, {"link_usi", 13}});
    ASSERT_EQ(учётка["services"], json({12, 13}));
    State s = loadState();
    auto вход = apiLink(учётка["code"].get<std::string>(), имяКомпьютера(), признакУстройства(s));
    ASSERT_TRUE(вход) << вход.error().Текст();
    ASSERT_TRUE(s.SetToken(вход->токен));
    s.ActiveUsi = вход->usi;
    // Set by hand to give the status line a known date: "2026-12-31T00:00:00" is shown as "срок
    // 2026-12-31".
    s.СрокУслуги = "2026-12-31T00:00:00";
    ASSERT_TRUE(saveState(s));
  }

  // Needs a sign-in first, for the account number comes from its answer. The returned number is
  // the key to the result in итоги().
  std::int64_t поставить(const std::string &что, const std::string &параметр = "") {
    return управление("POST", "/task",
                      {{"account", учётка["account"]}, {"chto", что}, {"parametr", параметр}})["id"]
        .get<std::int64_t>();
  }

  // The results the stand-in received, by task number.
  std::map<std::int64_t, json> итоги() {
    std::map<std::int64_t, json> и;
    const json счёт = управление("GET", Ф("/account/%d", учётка["account"].get<int>()));
    // A task that has not been reported is present with a null result, which is how a test tells
    // "never ran" from an empty text.
    for (const auto &т : счёт["tasks"]) и[т["id"].get<std::int64_t>()] = т["itog"];
    return и;
  }

  // The paths of the recorded requests that contain one of the parts, in order.
  static std::vector<std::string> путиЗапросов(const std::vector<std::string> &части) {
    // Each request is listed at most once, under the first part that its path contains. A result
    // is listed as "itog" and its number, for example "itog 41", so that the order of several
    // results can be compared.
    std::vector<std::string> пути;
    for (const auto &з : podstavnoy::запросы()) {
      const std::string путь = з["path"];
      for (const auto &ч : части)
        if (путь.find(ч) != std::string::npos) {
          // The number is printed as JSON, so one sent as a string would show its quotes and fail
          // the comparison.
          пути.push_back(ч == "/v1/komanda-itog" ? "itog " + з["body"]["id"].dump() : ч);
          break;
        }
    }
    return пути;
  }

  json учётка;
  // The directories come before the variables that take their paths, and so also outlive them when
  // the fixture is destroyed.
  ВременныйКаталог дом, местный, записи;
  Переменная appdata{"APPDATA", дом.путь()}, localappdata{"LOCALAPPDATA", местный.путь()},
      zapisi{"ZELK_ZAPISI", записи.путь()};
};

TEST_F(Поручения, КаждоеСловоИЕгоИтог) {
  ASSERT_NO_FATAL_FAILURE(войти());
  ASSERT_TRUE(win::создатьКаталоги(местный.путь() + "\\ZELK"));
  std::ofstream(std::filesystem::path(win::шир(путьЖурнала())))
      << "2026-03-05 09:06:00  сеть: Authorization: Bearer sekret-tok-123\n";
  // Empties the collected lines so that the search at the end sees only those written by these
  // tasks.
  забратьОблако();
  const РежимЗначка значок;
  // One pass each, in this order: the tunnel's state carries over.
  const struct {
    const char *что, *параметр;
    std::string итог;
    bool туннель;
  } случаи[] = {
      {"diagnostika", "", "v7.4 · отключено · услуга №13 · срок 2026-12-31", false},
      {"podklyuchit", "abc", "подключено, услуга №13", true},
      {"diagnostika", "", "v7.4 · подключено · услуга №13 · срок 2026-12-31", true},
      {"podklyuchit", "12", "подключено, услуга №12", true},
      {"pereklyuchit", "", "переподключено", true},
      {"otklyuchit", "", "отключено", false},
      {"zhurnal", "", "журнал отправлен", false},
      {"obnovit", "", "обновление проверено: Установлена последняя версия (7.4).", false},
      {"OBNOVIT", "", "такого поручения программа не знает", false},
      {"perezagruzit", "", "такого поручения программа не знает", false},
  };
  // The rows build on each other. The parameter "abc" is no service number, so the selected 13 is
  // connected; "12" then switches the service, and the reconnect keeps it. "OBNOVIT" is refused
  // because the words are matched with their case.
  for (const auto &с : случаи) {
    const std::int64_t номер = поставить(с.что, с.параметр);
    выполнитьПоручения();
    EXPECT_EQ(итоги()[номер], с.итог) << с.что << " " << с.параметр;
    EXPECT_EQ(туннельРаботает(), с.туннель) << с.что << " " << с.параметр;
  }
  // The service named in a task becomes the selected one and stays so after the later disconnect.
  EXPECT_EQ(loadState().ActiveUsi, 12);

  // The journal went scrubbed, with the reason.
  const json журналы =
      управление("GET", Ф("/account/%d", учётка["account"].get<int>()))["zhurnaly"];
  // Only the "zhurnal" task may upload the journal; the other nine rows must not.
  ASSERT_EQ(журналы.size(), 1u);
  EXPECT_EQ(журналы[0]["povod"], "po-prosbe");
  EXPECT_EQ(журналы[0]["platform"], "windows");
  EXPECT_EQ(журналы[0]["version"], "7.4");
  EXPECT_EQ(журналы[0]["device_id"], loadState().DeviceTag);
  const std::string текст = журналы[0]["tekst"];
  // The header's name survives and only the token is replaced, so the line is still of use to
  // whoever reads the journal.
  EXPECT_NE(текст.find("Authorization: Bearer ***"), std::string::npos) << текст;
  EXPECT_EQ(текст.find("sekret-tok-123"), std::string::npos) << текст;
  // Each task is journalled with its result.
  const auto строки = забратьОблако();
  EXPECT_NE(std::find_if(строки.begin(), строки.end(),
                         [](const std::string &с) {
                           return с.find("(podklyuchit 12): подключено, услуга №12") !=
                                  std::string::npos;
                         }),
            строки.end());
}

TEST_F(Поручения, ОбновлениеСообщаетНастоящийИсход) {
  ASSERT_NO_FATAL_FAILURE(войти());
  const РежимЗначка значок;
  // Refused before anything is downloaded: the service hears why, not "checked".
  управление("POST", "/offer", {{"version", "7.3.9"}, {"files", json::object()}});
  std::int64_t номер = поставить("obnovit");
  выполнитьПоручения();
  EXPECT_EQ(итоги()[номер],
            "обновление отклонено: Сервер предлагает более старую версию (7.3.9 < 7.4). Ставить "
            "не буду.");
  // Rolled back here before: the program does not install it by itself.
  ASSERT_TRUE(win::создатьКаталоги(stateDir()));
  // Marks 7.5 as rolled back. It is newer than 7.4 and would pass the version check that stopped
  // 7.3.9, so this record alone has to cause the second refusal.
  ASSERT_TRUE(win::записатьФайл(win::соединить(stateDir(), "otkaty.json"), R"({"7.5": 1})"));
  управление(
      "POST", "/offer",
      {{"version", "7.5"},
       {"files", {{"zelk.exe", {{"text", "новый"}}}, {"zelk-tray.exe", {{"text", "новый"}}}}}});
  номер = поставить("obnovit");
  выполнитьПоручения();
  EXPECT_EQ(итоги()[номер], "обновление отклонено: Версия 7.5 уже откатывалась на этом компьютере "
                            "— сама не ставится. Поставить её можно командой «zelk обновить».");
  // Leaves an offer equal to the running version, so that a later update check finds nothing
  // newer.
  управление("POST", "/offer", {{"version", "7.4"}, {"files", json::object()}});
}

TEST_F(Поручения, ДваЗаОдинПроходПоПорядку) {
  ASSERT_NO_FATAL_FAILURE(войти());
  ASSERT_TRUE(win::создатьКаталоги(местный.путь() + "\\ZELK"));
  // Opening the stream for writing creates the file with no bytes in it, which gives a journal
  // that exists but is empty.
  std::ofstream(std::filesystem::path(win::шир(путьЖурнала())), std::ios::binary).flush();
  // Both tasks are queued before the pass, so a single fetch of the list has to bring them
  // together.
  const std::int64_t первое = поставить("zhurnal"), второе = поставить("zhurnal");
  const РежимЗначка значок;
  выполнитьПоручения();
  // An empty journal: nothing to send, and the second task starts only after
  // the first's result went out.
  EXPECT_EQ(итоги(), (std::map<std::int64_t, json>{{первое, "журнал не ушёл: журнал пуст"},
                                                   {второе, "журнал не ушёл: журнал пуст"}}));
  // The list is asked for once and the results follow in the order of the tasks, with no second
  // fetch between them.
  EXPECT_EQ(путиЗапросов({"/v1/komandy", "/v1/komanda-itog"}),
            (std::vector<std::string>{"/v1/komandy", Ф("itog %d", первое), Ф("itog %d", второе)}));

  // With lines in the journal the upload sits between the two results.
  управление("POST", "/requests/clear");
  std::ofstream(std::filesystem::path(win::шир(путьЖурнала())), std::ios::app)
      << "2026-03-05 09:06:00  строка\n";
  const std::int64_t третье = поставить("zhurnal"), четвёртое = поставить("diagnostika");
  выполнитьПоручения();
  // The upload must come before its own result, since "журнал отправлен" may be reported only once
  // the journal has gone, and the second task's result comes last.
  EXPECT_EQ(путиЗапросов({"/v1/komandy", "/v1/komanda-itog", "/v1/zhurnal"}),
            (std::vector<std::string>{"/v1/komandy", "/v1/zhurnal", Ф("itog %d", третье),
                                      Ф("itog %d", четвёртое)}));
}

TEST_F(Поручения, ПадениеЗадачиСтановитсяИтогом) {
  ASSERT_NO_FATAL_FAILURE(войти());
  // Service 999 is not the account's: the connect ends through fatal.
  const std::int64_t упавшее = поставить("podklyuchit", "999");
  const std::int64_t следующее = поставить("diagnostika");
  const РежимЗначка значок;
  // In the tray's mode fatal ends the task alone, so the pass is expected to return normally with
  // the failure turned into the first task's result.
  выполнитьПоручения();
  const auto и = итоги();
  const std::string итог = и.at(упавшее);
  // A result of 0 from rfind with start 0 means that the text begins with this prefix. The size
  // check below then requires a reason after it.
  EXPECT_EQ(итог.rfind("не подключилось: fatal: ", 0), 0u) << итог;
  EXPECT_GT(итог.size(), std::string("не подключилось: fatal: ").size()) << итог;
  // The pass went on to the next task.
  EXPECT_EQ(и.at(следующее), "v7.4 · отключено · услуга №13 · срок 2026-12-31");
}

TEST_F(Поручения, ОтвязкаСтираетДоЗадач) {
  ASSERT_NO_FATAL_FAILURE(войти());
  {
    const РежимЗначка значок;
    // Without a parameter the selected service, 13, is connected, which creates the pair and the
    // configuration file that the unlinking must remove.
    поставить("podklyuchit");
    выполнитьПоручения();
  }
  ASSERT_TRUE(туннельРаботает());
  const State до = loadState();
  ASSERT_EQ(до.Pairs.count(13), 1u);
  // The path is copied now because the unlinking empties Pairs, and the file could not be found
  // through the state afterwards.
  const std::string конфигурация = до.Pairs.at(13).ConfigPath;
  ASSERT_TRUE(win::естьФайл(конфигурация));

  const std::int64_t номер = поставить("otklyuchit");
  управление("POST", "/revoke", {{"account", учётка["account"]}});
  управление("POST", "/requests/clear");
  {
    const РежимЗначка значок;
    выполнитьПоручения();
  }
  const State s = loadState();
  EXPECT_TRUE(s.TokenSealed.empty());
  EXPECT_TRUE(s.Pairs.empty());
  EXPECT_EQ(s.ActiveUsi, 0);
  EXPECT_TRUE(s.СрокУслуги.empty());
  // The device's tag is the one thing compared here that survives: the account's data goes, but
  // the computer keeps its identity for a new sign-in.
  EXPECT_EQ(s.DeviceTag, до.DeviceTag);
  EXPECT_FALSE(win::естьФайл(конфигурация));
  EXPECT_FALSE(туннельРаботает());
  EXPECT_TRUE(итоги().at(номер).is_null()) << "no task ran";
  EXPECT_EQ(путиЗапросов({"/v1/komanda-itog"}), std::vector<std::string>{});
  EXPECT_NE(прочестьФайл(записи.путь() + "\\powershell.jsonl").find("Этот компьютер отвязан."),
            std::string::npos);

  // Signed out now: a pass asks nothing.
  выполнитьПоручения();
  // The single entry is the request that discovered the revocation. The pass after it has no token
  // and adds none.
  EXPECT_EQ(путиЗапросов({"/v1/komandy"}), std::vector<std::string>{"/v1/komandy"});
}

TEST_F(Поручения, НужноСогласиеБезПодсказки) {
  ASSERT_NO_FATAL_FAILURE(войти());
  // Each task in turn; "сбой" makes WireGuard's direct run of that name fail
  // for lack of rights once, so that the task would need the consent prompt,
  // which only a person's click may raise.
  const struct {
    const char *что, *сбой;
    std::string итог;
    bool туннель;
  } случаи[] = {
      {"podklyuchit", "wireguard-install",
       "не подключилось: fatal: не удалось поднять туннель: нужно согласие: нажмите «Подключить»",
       false},
      {"podklyuchit", "", "подключено, услуга №13", true},
      {"otklyuchit", "wireguard-uninstall", "не отключилось: туннель всё ещё работает", true},
      {"otklyuchit", "", "отключено", false},
  };
  // Each row starts from the tunnel state left by the row before. A refused raise leaves it down
  // and a refused lowering leaves it up, and the same task without the scripted failure then
  // succeeds.
  for (const auto &с : случаи) {
    // The flag is shared by the process, so it is cleared first; otherwise a wait left by earlier
    // work would be taken for this task's.
    protsess::ждётСогласия = false;
    if (*с.сбой) {
      std::ofstream(std::filesystem::path(win::шир(записи.путь() + "\\" + с.сбой + ".exit")))
          << "1";
      std::ofstream(std::filesystem::path(win::шир(записи.путь() + "\\" + с.сбой + ".out")))
          << "Access is denied.";
    }
    const std::int64_t номер = поставить(с.что);
    забратьОблако();
    {
      const РежимЗначка значок;
      выполнитьПоручения();
    }
    EXPECT_EQ(итоги()[номер], с.итог) << с.что << " " << с.сбой;
    EXPECT_EQ(туннельРаботает(), с.туннель) << с.что << " " << с.сбой;
    // The flag must be raised in exactly the rows with a scripted refusal. The exchange also
    // clears it for the next row.
    EXPECT_EQ(protsess::ждётСогласия.exchange(false), *с.сбой != 0) << с.что << " " << с.сбой;
    // Back at zero, the hold on prompts was released on every path, including the one where the
    // connect ends through fatal.
    EXPECT_EQ(protsess::безПодсказок.load(), 0);
    // No elevated start at all (the helper's offer, if this process had not
    // used it up yet, was held back too).
    int подсказок = 0, удержано = 0;
    for (const auto &строка : забратьОблако()) {
      // The first 21 characters are the time stamp: 19 for "2026-03-05 09:06:00" and two spaces.
      подсказок += строка.substr(21).starts_with("UAC: ");
      удержано += строка.substr(21).starts_with("UAC не показан (фон): ");
    }
    EXPECT_EQ(подсказок, 0) << с.что << " " << с.сбой;
    // At least one, not exactly one, because the helper's offer can be held back as well as the
    // tunnel's own request.
    if (*с.сбой) EXPECT_GE(удержано, 1) << с.что << " " << с.сбой;
  }
}

TEST_F(Поручения, НомерНеЦелыйОтвергается) {
  ASSERT_NO_FATAL_FAILURE(войти());
  // Numbers a server could send; only the exact integers in range run.
  const struct {
    const char *номер;
    bool исполнено;
  } случаи[] = {
      {"1e308", false},
      {"18446744073709551617", false},
      {"9223372036854775808", false},
      {"4.5", false},
      {"-3", false},
      {"0", false},
      {"\"7\"", false},
      {"null", false},
      {"9223372036854775807", true},
      {"41.0", true},
  };
  // The list is put together as text so that each number reaches the parser as spelled.
  // 9223372036854775808 is one above the largest signed 64-bit value, and 18446744073709551617 is
  // 2^64 + 1, which would wrap round to 1.
  std::string список;
  for (const auto &с : случаи)
    список += std::string(список.empty() ? "" : ",") + "{\"id\":" + с.номер +
              ",\"chto\":\"diagnostika\"}";
  // Replaces one answer to the task list. These tasks do not exist on the account, so the test
  // looks at the requests sent and not at итоги().
  podstavnoy::сбой("all", "json",
                   {{"status", 200},
                    {"body", json::parse("{\"komandy\":[" + список + "]}")},
                    {"path", "/v1/komandy"},
                    {"times", 1}});
  забратьОблако();
  {
    const РежимЗначка значок;
    выполнитьПоручения();
  }
  std::vector<std::string> отчёты;
  for (const auto &п : путиЗапросов({"/v1/komanda-itog"})) отчёты.push_back(п);
  // Only the last two rows run. 41.0 has no fractional part, so it is accepted and goes back as
  // the integer 41.
  EXPECT_EQ(отчёты, (std::vector<std::string>{"itog 9223372036854775807", "itog 41"}));
  int отвергнуто = 0;
  for (const auto &с : забратьОблако())
    отвергнуто += с.substr(21).starts_with("поручение отвергнуто: номер ");
  // Eight of the ten rows are refused, each with a journal line of its own, and none of them stops
  // the valid ones behind it.
  EXPECT_EQ(отвергнуто, 8);
}

TEST_F(Поручения, БезПаники) {
  // No exception gives an empty text, so an empty string means success. Both the program's own
  // panic and a standard exception come back as their message.
  EXPECT_EQ(безПаники([] {}), "");
  EXPECT_EQ(безПаники([] { throw Паника{"fatal: нет связи"}; }), "fatal: нет связи");
  EXPECT_EQ(безПаники([] { throw std::runtime_error("сломалось"); }), "сломалось");
}

TEST(КраткаяДиагностика, СрокУслуги) {
  ВременныйКаталог дом;
  Переменная appdata("APPDATA", дом.путь());
  const struct {
    std::string срок, строка;
  } случаи[] = {
      {"2026-12-31T00:00:00", "v7.4 · отключено · услуга №5 · срок 2026-12-31"},
      {"", "v7.4 · отключено · услуга №5 · срок —"},
  };
  // The status line includes the tunnel's state, so the tunnel is lowered first to make
  // "отключено" certain.
  опустить();
  for (const auto &с : случаи) {
    // A fresh state is saved for each row without any sign-in, which shows that the line is built
    // from the stored state. The date is cut before the "T", and an empty one becomes a dash.
    State s;
    s.ActiveUsi = 5;
    s.СрокУслуги = с.срок;
    ASSERT_TRUE(saveState(s));
    EXPECT_EQ(краткаяДиагностика(), с.строка) << с.срок;
  }
}

} // namespace
