// Events, statistics and the journal upload, as they reach the stand-in.
#include <gtest/gtest.h>

#include "operacii.h"
#include "po_adresu.h"
#include "podstavnoy.h"
#include "store.h"
#include "telemetry.h"
#include "vremenno.h"
#include "zhurnal.h"

namespace {

using podstavnoy::управление;

// A user of its own: an empty state directory, and a fresh account of the
// stand-in that the state may be signed in to.
class ТелеметрияНаСервере : public ::testing::Test {
protected:
  void SetUp() override {
    podstavnoy::сбросить();
    ASSERT_FALSE(управление("GET", "/faults").is_null()) << "the stand-in is not running";
    запомнитьБазу("");
    // The line buffer belongs to the process, not to the fixture, so lines left by an earlier test
    // are taken out and dropped.
    забратьОблако();
  }
  void TearDown() override { podstavnoy::сбросить(); }

  // Links this computer with the code of a fresh account and saves the token and the account's
  // first service to the state on disk. Code under test sees the sign-in only through that saved
  // state, so call this before the action that should be signed in.
  std::string войти() {
    const json учётка = podstavnoy::учётка(1);
    auto вход = apiLink(учётка["code"].get<std::string>(), имяКомпьютера(), std::string(32, 'a'));
    EXPECT_TRUE(вход);
    State s = loadState();
    EXPECT_TRUE(s.SetToken(вход->токен));
    s.ActiveUsi = учётка["services"][0].get<std::int64_t>();
    EXPECT_TRUE(saveState(s));
    return вход->токен;
  }

  // Returns whole request records, with path, headers and body. The path is matched as a
  // substring, so a longer path containing it counts too.
  static json тела(const std::string &путь) {
    json т = json::array();
    for (const auto &з : podstavnoy::запросы())
      if (з["path"].get<std::string>().find(путь) != std::string::npos) т.push_back(з);
    return т;
  }

  // Events go in the background: wait for the stand-in to see them.
  static json ждатьЖурнала(size_t сколько) {
    json журналы;
    // 200 tries with 50 ms pauses give about 10 seconds. On timeout the shorter list is returned,
    // and more entries than asked for also end the wait, so callers check the exact size
    // themselves.
    for (int i = 0; i < 200; ++i) {
      журналы = управление("GET", "/logs")["logs"];
      if (журналы.size() >= сколько) break;
      Sleep(50);
    }
    return журналы;
  }

  ВременныйКаталог дом;
  // Must stay declared after the directory: its initializer uses the path, and members are
  // destroyed in reverse order.
  Переменная appdata{"APPDATA", дом.путь()};
};

TEST_F(ТелеметрияНаСервере, СобытиеУходитВФонеСкрытым) {
  войти();
  // Drops what the sign-in wrote, so the check at the end sees only lines from sending the event.
  забратьОблако();
  событие("error", "connect_failed",
          "PrivateKey = mSCYl+F0c0X8gN7Xo8A6jR5FvDRvMhOds6HqbK2nO7V=", 7);
  const json журналы = ждатьЖурнала(1);
  ASSERT_EQ(журналы.size(), 1u);
  const json &тело = журналы[0]["body"];
  EXPECT_EQ(тело["event"], "connect_failed");
  EXPECT_EQ(тело["level"], "error");
  EXPECT_EQ(тело["detail"], "PrivateKey = ***");
  EXPECT_EQ(тело["usi"], 7);
  EXPECT_FALSE(журналы[0]["account"].is_null()) << "sent with the token";
  // No network journal lines for the upload path.
  for (const auto &с : забратьОблако()) EXPECT_EQ(с.find("сеть:"), std::string::npos) << с;
}

TEST_F(ТелеметрияНаСервере, СобытиеБезВходаИдётБезТокена) {
  событие("info", "tray_start", "значок запущен", 0);
  const json журналы = ждатьЖурнала(1);
  ASSERT_EQ(журналы.size(), 1u);
  EXPECT_TRUE(журналы[0]["account"].is_null());
  // The service number 0 passed above leaves the field out altogether.
  EXPECT_FALSE(журналы[0]["body"].contains("usi"));
  for (const auto &з : тела("/v1/log")) EXPECT_FALSE(з["headers"].contains("Authorization")) << з;
}

TEST_F(ТелеметрияНаСервере, ОтчётыПомнятПрошлыйПодъём) {
  bool былПоднят = false;
  bool поднят = true;
  // Captures by reference, so changing the flag below changes what the next pass sees.
  const auto туннель = [&] { return поднят; };
  const auto автозапуск = [] { return true; };

  // Signed out: nothing is sent and was-up stays as it was.
  проходОтчёта(былПоднят, туннель, автозапуск);
  EXPECT_TRUE(тела("/v1/stat").empty());
  EXPECT_FALSE(былПоднят);

  войти();
  управление("POST", "/settings", {{"exit", "*"}});
  проходОтчёта(былПоднят, туннель, автозапуск);
  // Up, then down, gives one final report; the second pass while down finds was-up already cleared
  // and reports final as false.
  поднят = false;
  проходОтчёта(былПоднят, туннель, автозапуск);
  проходОтчёта(былПоднят, туннель, автозапуск);
  const json отчёты = тела("/v1/stat");
  ASSERT_EQ(отчёты.size(), 3u);
  const struct {
    bool up, final;
    const char *качество;
  } ожидается[] = {{true, false, "ok"}, {false, true, nullptr}, {false, false, nullptr}};
  for (size_t i = 0; i < 3; ++i) {
    const json &т = отчёты[i]["body"];
    EXPECT_EQ(т["up"], ожидается[i].up) << i;
    EXPECT_EQ(т["final"], ожидается[i].final) << i;
    EXPECT_EQ(т["autoconnect"], true);
    EXPECT_EQ(т["platform"], "windows");
    // A null quality means the field must be absent, not empty.
    if (ожидается[i].качество)
      EXPECT_EQ(т["quality"], ожидается[i].качество) << i;
    else
      EXPECT_FALSE(т.contains("quality")) << i;
  }
}

TEST_F(ТелеметрияНаСервере, ЖурналУходитПачками) {
  // 12 lines of 300 bytes: two batches, eleven and one.
  for (int i = 0; i < 12; ++i) вОблако(std::string(300, 'a' + i));
  слитьЛогВОблако();
  const json журналы = ждатьЖурнала(2);
  ASSERT_EQ(журналы.size(), 2u);
  const std::string первый = журналы[0]["body"]["detail"], второй = журналы[1]["body"]["detail"];
  // Ten newlines join eleven lines, 3310 characters in all, with none trailing.
  EXPECT_EQ(std::count(первый.begin(), первый.end(), '\n'), 10);
  EXPECT_EQ(второй, std::string(300, 'a' + 11));
  EXPECT_EQ(журналы[0]["body"]["event"], "clientlog");
  // Unlike a single event with 0, the journal upload keeps this field.
  EXPECT_EQ(журналы[0]["body"]["usi"], 0);
  EXPECT_TRUE(забратьОблако().empty());
}

} // namespace
