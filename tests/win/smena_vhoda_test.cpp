// The entry switch against the stand-in service: an answer whose
// configuration the raise would refuse changes nothing here.
#include "smena_vhoda.h"

#include <gtest/gtest.h>

#include <sstream>

#include "admin.h"
#include "operacii.h"
#include "po_adresu.h"
#include "podklyuchenie.h"
#include "podstavnoy.h"
#include "store.h"
#include "tunnel.h"
#include "uslugi.h"
#include "vremenno.h"
#include "zhurnal.h"

namespace {

using podstavnoy::управление;

// The installed copy, separate from the file at the pair's ConfigPath. The test compares both,
// because a refused answer must leave the two of them alone.
const std::string установленная = "C:\\zelk-zapisi\\wireguard\\zelk.conf";

class СменаВхода : public ::testing::Test {
protected:
  void SetUp() override {
    podstavnoy::сбросить();
    ASSERT_FALSE(управление("GET", "/faults").is_null()) << "the stand-in is not running";
    запомнитьБазу("");
    опустить();
  }
  void TearDown() override {
    опустить();
    podstavnoy::сбросить();
    // Both flags belong to the process, not to the fixture, and would carry over into the next
    // test if the connect were left early.
    protsess::режимЗначка = false;
    protsess::ждётСогласия = false;
  }

  // Signed in and connected to the account's one service.
  void подключиться() {
    const json учётка = управление("POST", "/account", {{"services", 1}});
    State s = loadState();
    auto вход = apiLink(учётка["code"].get<std::string>(), имяКомпьютера(), признакУстройства(s));
    ASSERT_TRUE(вход) << вход.error().Текст();
    ASSERT_TRUE(s.SetToken(вход->токен));
    // The connect command below gets a service number but no State, so the token and the active
    // service have to be saved before it runs.
    s.ActiveUsi = вход->usi;
    ASSERT_TRUE(saveState(s));
    // In the background, so that the helper's offer raises no prompt and the
    // connect takes the direct road; in the tray's mode fatal ends only this.
    protsess::режимЗначка = true;
    безОкнаПрав([] { безопасно("подключить", [] { команда_подключить(0); }); });
    protsess::режимЗначка = false;
    protsess::ждётСогласия = false;
    ASSERT_TRUE(туннельРаботает()) << хвостЖурнала(20);
  }

  std::string состояние() const { return прочестьФайл(дом.путь() + "\\ZELK\\state.json"); }

  // Declared before the variables, since members are built in order of declaration and the
  // variables take these paths.
  ВременныйКаталог дом, местный, записи;
  Переменная appdata{"APPDATA", дом.путь()}, localappdata{"LOCALAPPDATA", местный.путь()},
      zapisi{"ZELK_ZAPISI", записи.путь()};
};

// Drops the lines that begin with the given text; case counts, and a leading blank prevents a
// match. The result ends in a newline even if the text did not.
std::string безСтрок(const std::string &текст, const std::string &начало) {
  std::istringstream в(текст);
  std::string строка, итог;
  while (std::getline(в, строка))
    if (!строка.starts_with(начало)) итог += строка + "\n";
  return итог;
}

TEST_F(СменаВхода, НегоднаяНастройкаНичегоНеМеняет) {
  // A fatal assertion in the helper returns from the helper alone; this wrapper ends the test as
  // well.
  ASSERT_NO_FATAL_FAILURE(подключиться());
  const State до = loadState();
  const std::int64_t usi = до.ActiveUsi;
  const Pair пара = до.Pairs.at(usi);
  // One case answers with generation 0, which differs from the stored pair only if that pair's
  // generation is above zero.
  ASSERT_GT(пара.Generation, 0);
  const std::string выдана = прочестьФайл(пара.ConfigPath), было = состояние(),
                    стоит = прочестьФайл(установленная);
  // Without an Endpoint line to remove, the "no entry address" case would send the issued
  // configuration unchanged.
  ASSERT_NE(выдана.find("Endpoint"), std::string::npos);

  // The key, device and service match the stored pair, and the generation alone does not. The case
  // built on it still expects the complaint about the PreDown line.
  const json привязка = {{"client_public_key", пара.DevicePub},
                         {"device_id", до.DeviceTag},
                         {"service_id", usi},
                         {"generation", 0}};
  const struct {
    const char *что;
    json ответ;
    std::string причина;
  } случаи[] = {
      {"не WireGuard",
       {{"config", "<html>502 Bad Gateway</html>"}},
       "настройка не похожа на WireGuard"},
      {"строка сценария",
       {{"config", выдана + "PostUp = powershell -c calc\n"}},
       "в настройке посторонняя строка: PostUp"},
      {"без адреса входа",
       {{"config", безСтрок(выдана, "Endpoint")}},
       "в настройке нет ключа или адреса входа"},
      {"привязка с поколением 0 и строкой сценария",
       [&] {
         json о = привязка;
         о["config"] = выдана + "PreDown = x\n";
         return о;
       }(),
       "в настройке посторонняя строка: PreDown"},
  };
  for (const auto &с : случаи) {
    // The status is 200 for the bad bodies too, so the refusal has to come from the content of the
    // configuration and not from a failed request.
    podstavnoy::сбой("all", "json", {{"status", 200}, {"body", с.ответ}, {"path", "/v1/switch"}});
    ПерехватВывода вывод;
    команда_сменить_вход();
    EXPECT_EQ(вывод.прочесть(),
              "Меняю точку входа…\nВход не сменён: сервер выдал негодную настройку — " + с.причина +
                  "\n")
        << с.что;
    // Compared as whole text: a rewrite that changed even one field, such as the generation, would
    // show here.
    EXPECT_EQ(состояние(), было) << с.что;
    EXPECT_EQ(прочестьФайл(пара.ConfigPath), выдана) << с.что;
    EXPECT_EQ(прочестьФайл(установленная), стоит) << с.что;
    EXPECT_TRUE(туннельРаботает()) << с.что;
  }

  // A sound answer still moves the service, on the generation it had.
  podstavnoy::сбой("all", "up");
  ПерехватВывода вывод;
  команда_сменить_вход();
  EXPECT_TRUE(вывод.прочесть().ends_with("Готово: услуга переехала на другой вход.\n"));
  const Pair после = loadState().Pairs.at(usi);
  // The generation stays while the installed file differs: a move to another entry replaces the
  // configuration without raising the pair's generation, and ConfigGen stays level with it.
  EXPECT_EQ(после.Generation, пара.Generation);
  EXPECT_EQ(после.ConfigGen, пара.Generation);
  EXPECT_NE(прочестьФайл(установленная), стоит);
}

} // namespace
