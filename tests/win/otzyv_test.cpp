// Revocation: the full wipe with its mark, forgetting only the token.
#include "otzyv_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "api.h"
#include "store.h"
#include "vremenno.h"
#include "win/ruchka.h"

namespace {

Ошибка отказ(std::string код, bool отозван) {
  return Ошибка("x").СДанными(apiError{.Code = 401,
                                       .Message = "x",
                                       .Revoked = отозван,
                                       .Machine = std::move(код),
                                       .Ответ = json::object()});
}

class Отзыв : public ::testing::Test {
protected:
  void SetUp() override {
    State s;
    ASSERT_TRUE(s.SetToken("токен"));
    s.DeviceTag = std::string(32, 'd');
    s.ActiveUsi = 5;
    s.Pairs[5].DevicePub = "K";
    s.Pairs[5].Generation = 2;
    s.СрокУслуги = "2027-01-31";
    s.ИмяКлиента = "Иван";
    s.НомерКлиента = 42;
    s.ЗадатьАвтоОбновление(false);
    s.ЗадатьСтрогийРежим(true);
    s.ЗадатьХочетПодключение(true);
    s.ТолькоЧерезVPN = {"C:\\a.exe"};
    ASSERT_TRUE(saveState(s));
    std::ofstream(std::filesystem::path(win::шир(stateDir() + "\\zelk-5.conf"))) << "[Interface]";
  }

  bool меткаЕсть() {
    return std::filesystem::exists(std::filesystem::path(win::шир(путьМеткиОтзыва())));
  }
  std::string уведомления() { return прочестьФайл(записи.путь() + "\\powershell.jsonl"); }

  // What the wipe keeps, and what it clears.
  void проверитьСтёртое() {
    const State s = loadState();
    EXPECT_TRUE(s.TokenSealed.empty());
    EXPECT_TRUE(s.Pairs.empty());
    EXPECT_EQ(s.ActiveUsi, 0);
    EXPECT_TRUE(s.СрокУслуги.empty());
    EXPECT_FALSE(s.ХочетБытьПодключённым());
    EXPECT_EQ(s.DeviceTag, std::string(32, 'd'));
    EXPECT_EQ(s.ИмяКлиента, "Иван");
    EXPECT_EQ(s.НомерКлиента, 42);
    EXPECT_FALSE(s.АвтоОбновлениеВключено());
    EXPECT_TRUE(s.СтрогийРежим());
    EXPECT_EQ(s.ТолькоЧерезVPN, std::vector<std::string>{"C:\\a.exe"});
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(win::шир(stateDir() + "\\zelk-5.conf"))));
    EXPECT_FALSE(меткаЕсть());
  }

  ВременныйКаталог дом, записи;
  Переменная appdata{"APPDATA", дом.путь()}, zapisi{"ZELK_ZAPISI", записи.путь()};
};

TEST_F(Отзыв, СигналыСервера) {
  EXPECT_FALSE(закрытьПоОтзыву(нетСвязи, "токен"));
  EXPECT_FALSE(закрытьПоОтзыву(отказ("", false), "токен"));
  EXPECT_FALSE(закрытьПоОтзыву(отказ("agent_refused", false), "токен"));
  EXPECT_EQ(loadState().ActiveUsi, 5);
  EXPECT_TRUE(уведомления().empty());

  EXPECT_TRUE(закрытьПоОтзыву(отказ("pairing_required", false), "токен"));
  State s = loadState();
  EXPECT_TRUE(s.TokenSealed.empty());
  EXPECT_EQ(s.ActiveUsi, 5);
  EXPECT_EQ(s.Pairs.count(5), 1u);
  EXPECT_NE(уведомления().find("Вход слетел. Возьмите новый код в боте @veradoravuvi."),
            std::string::npos);

  EXPECT_TRUE(закрытьПоОтзыву(отказ("", true), "токен"));
  проверитьСтёртое();
  EXPECT_NE(уведомления().find("Этот компьютер отвязан."), std::string::npos);
}

TEST_F(Отзыв, ПрерванноеСтираниеДоделываетсяПриЗапуске) {
  {
    // The state file held without delete sharing: the save's replace fails.
    win::Файл держим(CreateFileW(win::шир(statePath()).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(держим);
    стеретьВсё("токен");
  }
  EXPECT_TRUE(меткаЕсть());
  EXPECT_FALSE(loadState().TokenSealed.empty()) << "the save failed";
  EXPECT_TRUE(уведомления().empty()) << "no notice before the state is cleared";

  доделатьОтзывЕслиНадо();
  проверитьСтёртое();
  EXPECT_TRUE(уведомления().empty()) << "the tray start finishes silently";

  // Without the mark nothing happens.
  State s = loadState();
  ASSERT_TRUE(s.SetToken("новый"));
  ASSERT_TRUE(saveState(s));
  доделатьОтзывЕслиНадо();
  EXPECT_FALSE(loadState().TokenSealed.empty());
}

// A refusal heard late, after the user signed in again with a new code, is
// about the old sign-in: the new one, its keys and its tunnel stay.
TEST_F(Отзыв, НовыйВходПереживаетОтзывПрежнего) {
  auto войтиЗаново = [] {
    State s = loadState();
    ASSERT_TRUE(s.SetToken("новый"));
    ASSERT_TRUE(saveState(s));
  };
  auto поставитьМетку = [this](const std::string &текст) {
    std::ofstream(std::filesystem::path(win::шир(путьМеткиОтзыва())), std::ios::binary) << текст;
  };
  auto новыйЦел = [this](const char *случай) {
    SCOPED_TRACE(случай);
    const State s = loadState();
    const auto т = s.Token();
    ASSERT_TRUE(т);
    EXPECT_EQ(*т, "новый");
    EXPECT_EQ(s.ActiveUsi, 5);
    EXPECT_EQ(s.Pairs.count(5), 1u);
    EXPECT_TRUE(
        std::filesystem::exists(std::filesystem::path(win::шир(stateDir() + "\\zelk-5.conf"))));
    EXPECT_FALSE(меткаЕсть());
    EXPECT_TRUE(уведомления().empty());
  };
  войтиЗаново();

  EXPECT_TRUE(закрытьПоОтзыву(отказ("", true), "токен"));
  новыйЦел("отвязка по прежнему входу");
  EXPECT_TRUE(закрытьПоОтзыву(отказ("pairing_required", false), "токен"));
  новыйЦел("слетел прежний вход");

  // The new sign-in landed while the wipe was lowering the tunnel.
  поставитьМетку(отпечатокВхода("токен"));
  EXPECT_FALSE(довестиОтзыв(отпечатокВхода("токен")));
  новыйЦел("вход посреди стирания");

  // The wipe was cut short, then the user signed in before the tray came back.
  поставитьМетку(отпечатокВхода("токен"));
  доделатьОтзывЕслиНадо();
  новыйЦел("незаконченный отзыв прежнего входа");

  // The refused sign-in itself is wiped, by its mark and by the mark of an older version.
  for (const std::string &метка : {отпечатокВхода("новый"), std::string("1")}) {
    SCOPED_TRACE(метка);
    войтиЗаново();
    поставитьМетку(метка);
    доделатьОтзывЕслиНадо();
    EXPECT_TRUE(loadState().TokenSealed.empty());
    EXPECT_FALSE(меткаЕсть());
  }
}

} // namespace
