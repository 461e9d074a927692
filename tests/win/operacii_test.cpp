// The API operations' own rules, against the stand-in service.
#include <gtest/gtest.h>

#include <set>

#include "operacii.h"
#include "po_adresu.h"
#include "podstavnoy.h"

namespace {

using podstavnoy::управление;

class ОперацииНаСервере : public ::testing::Test {
protected:
  void SetUp() override {
    podstavnoy::сбросить();
    ASSERT_FALSE(управление("GET", "/faults").is_null()) << "the stand-in is not running";
    запомнитьБазу("");
    const json учётка = podstavnoy::учётка(2);
    usi = учётка["services"][0].get<std::int64_t>();
    счёт = учётка["account"];
    auto вход =
        apiLink(учётка["code"].get<std::string>(), "проверка (Windows)", std::string(32, 'b'));
    ASSERT_TRUE(вход) << вход.error().Текст();
    токен = вход->токен;
  }
  // GoogleTest runs this even after a fatal failure in SetUp or the body, so an answer armed but
  // not consumed doesn't leak into the next test.
  void TearDown() override { podstavnoy::сбросить(); }

  // Answers the next request of that path on every base with this body.
  static void ответить(const std::string &путь, const json &тело, int статус = 200) {
    podstavnoy::сбой("all", "json", {{"status", статус}, {"body", тело}, {"path", путь}});
  }

  std::string токен;
  std::int64_t usi = 0;
  json счёт;
};

TEST_F(ОперацииНаСервере, СсылкаОплаты) {
  // An amount of 50 must go out as amount=100, and the size of 1 means that just one request
  // carried it.
  ASSERT_TRUE(apiСсылкаОплаты(токен, 50));
  EXPECT_EQ(podstavnoy::базыЗапросов("/v1/pay?amount=100").size(), 1u);
  const struct {
    json ответ;
    std::string ошибка;
  } случаи[] = {
      {{{"url", "https://pay.zelk.test/x?a=1"}}, ""},
      {{{"url", "http://pay.zelk.test/x"}}, "ссылка оплаты не похожа на настоящую"},
      {{{"url", "javascript:alert(1)"}}, "ссылка оплаты не похожа на настоящую"},
      {{{"url", "   "}}, "сервер не вернул ссылку"},
      {{{"url", 5}}, "сервер не вернул ссылку"},
  };
  // An empty ошибка marks the case that must succeed. On an unexpected success the text "успех"
  // stands in for the error, so the comparison fails with a readable message instead of reading an
  // error that isn't there.
  for (const auto &с : случаи) {
    ответить("/v1/pay", с.ответ);
    const auto ссылка = apiСсылкаОплаты(токен, 500);
    if (с.ошибка.empty())
      EXPECT_EQ(ссылка.value_or(""), с.ответ["url"]);
    else
      EXPECT_EQ(ссылка ? std::string("успех") : ссылка.error().Текст(), с.ошибка) << с.ответ;
  }
}

TEST_F(ОперацииНаСервере, КонфликтПоколенийКлюча) {
  const std::string первый = "mSPMg+W0i1V4hV7Hm0K0cO2GnCKjHsCsu4VvfR5eS0Y=";
  const std::string второй = "qEvE6k2bJl1n7uI1mM8yK7m0m3cS2w3n7zG+K0bUSGs=";
  const auto р1 = apiRegisterKey(токен, usi, первый, std::nullopt);
  ASSERT_FALSE(р1.ошибка) << р1.ошибка->Текст();
  ASSERT_TRUE(р1.привязка);
  EXPECT_EQ(р1.привязка->PublicKey, первый);
  // Expecting one generation less than the current one simulates a device with stale knowledge.
  // The refusal quotes the first 12 characters of the key in force and returns the current
  // generation, but no binding.
  const auto р2 = apiRegisterKey(токен, usi, второй, р1.поколение - 1);
  ASSERT_TRUE(р2.ошибка);
  EXPECT_EQ(р2.ошибка->Текст(), "ключ уже сменили с другого устройства (сейчас там mSPMg+W0i1V4…)");
  EXPECT_EQ(р2.поколение, р1.поколение);
  EXPECT_FALSE(р2.привязка);
  // With the right expectation the new key takes the next generation.
  const auto р3 = apiRegisterKey(токен, usi, второй, р1.поколение);
  ASSERT_FALSE(р3.ошибка);
  EXPECT_EQ(р3.поколение, р1.поколение + 1);
  // Each request carries a fresh operation number.
  std::set<std::string> номера;
  // The set collapses repeats, so three registrations, the refused one included, must give three
  // different operation_id values.
  for (const auto &з : podstavnoy::запросы())
    if (з["path"].get<std::string>().find("/v1/device-key/") != std::string::npos)
      номера.insert(з["body"]["operation_id"].get<std::string>());
  EXPECT_EQ(номера.size(), 3u);
}

TEST_F(ОперацииНаСервере, СменаВходаТолькоСКонфигурацией) {
  ответить("/v1/switch", {{"config", "[Interface]\nAddress = 10.0.0.2/32\n"}});
  const auto п = apiSwitch(токен, usi, 0);
  ASSERT_TRUE(п) << п.error().Текст();
  EXPECT_EQ(п->Config, "[Interface]\nAddress = 10.0.0.2/32\n");
  EXPECT_EQ(п->ServiceID, 0);
  EXPECT_TRUE(п->PublicKey.empty());
  ответить("/v1/switch", json::object());
  // A successful status isn't enough: a reply with no config is an error.
  EXPECT_EQ(apiSwitch(токен, usi, 3).error().Текст(), "сервер не вернул конфигурацию нового входа");
  const auto тела = podstavnoy::запросы();
  // Target 0 is left out of the body, giving {}, while 3 is sent as {"target": 3}. The indexing
  // relies on these two calls being the last two requests recorded.
  EXPECT_EQ(тела[тела.size() - 2]["body"], json::object());
  EXPECT_EQ(тела.back()["body"], json({{"target", 3}}));
}

TEST_F(ОперацииНаСервере, ВопросОМаршрутеОткладывается) {
  управление("POST", "/settings", {{"exit", ""}});
  ASSERT_TRUE(apiWhoami());
  // The answer depends on what the latest apiWhoami learnt, so the order of calls matters: an
  // empty exit turns the question off, and a later reply with an exit turns it on again.
  EXPECT_FALSE(стоитСпрашиватьМаршрут());
  управление("POST", "/settings", {{"exit", "*"}});
  const auto кто = apiWhoami();
  ASSERT_TRUE(кто);
  EXPECT_EQ(кто->ip, кто->exit);
  EXPECT_TRUE(стоитСпрашиватьМаршрут());
}

TEST_F(ОперацииНаСервере, СвоиОшибкиОпераций) {
  ответить("/v1/link", {{"usi", 3}});
  EXPECT_EQ(apiLink("КОД", "x", "y").error().Текст(), "сервер не выдал токен");
  ответить("/v1/config/", {{"config", "x"}});
  EXPECT_EQ(apiConfig(токен, usi).error().Текст(),
            "сервер прислал конфигурацию без привязки к паре");
  ответить("/v1/config/", {{"server_id", "7"}});
  // apiВход reports no error: both the string "7" as server_id and a 500 reply come back as 0.
  EXPECT_EQ(apiВход(токен, usi), 0);
  ответить("/v1/config/", json::object(), 500);
  EXPECT_EQ(apiВход(токен, usi), 0);
}

TEST_F(ОперацииНаСервере, Поручения) {
  const json номер =
      управление("POST", "/task",
                 {{"account", счёт}, {"chto", "diagnostika"}, {"parametr", "otpravit"}})["id"];
  const auto п = apiПоручения(токен);
  ASSERT_TRUE(п) << п.error().Текст();
  // This must be fatal, because the lines below index the first element.
  ASSERT_EQ(п->size(), 1u);
  EXPECT_EQ((*п)[0].Номер, номер.get<std::int64_t>());
  EXPECT_EQ((*п)[0].Что, "diagnostika");
  EXPECT_EQ((*п)[0].Параметр, "otpravit");
  EXPECT_EQ(podstavnoy::базыЗапросов("/v1/komandy?platform=pc&version=7.4").size(), 1u);
}

} // namespace
