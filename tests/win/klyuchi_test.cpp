// Key pairs and issued configurations, against the stand-in service.
#include "klyuchi.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>

#include "po_adresu.h"
#include "podklyuchenie.h"
#include "podstavnoy.h"
#include "uslugi.h"
#include "vremenno.h"

namespace {

using podstavnoy::управление;

// Decodes strict base64 and reports bad input without stopping: ASSERT_* works only in functions
// returning void, so EXPECT_EQ stands here. The buffer starts as long as the text, which is always
// enough since four characters give at most three bytes, and is then cut to the n bytes written.
std::vector<unsigned char> изBase64(const std::string &s) {
  std::vector<unsigned char> байты(s.size());
  size_t n = 0;
  EXPECT_EQ(sodium_base642bin(байты.data(), байты.size(), s.c_str(), s.size(), nullptr, &n, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  байты.resize(n);
  return байты;
}

TEST(Ключи, НоваяПараЗажатаИСходится) {
  for (int i = 0; i < 20; ++i) {
    const ПараКлючей п = новаяПара();
    // 32 bytes make 11 groups of up to three, so 11 * 4 = 44 characters including one "=" of
    // padding.
    ASSERT_EQ(п.закрытый.size(), 44u);
    ASSERT_EQ(п.открытый.size(), 44u);
    const auto закрытый = изBase64(п.закрытый), открытый = изBase64(п.открытый);
    ASSERT_EQ(закрытый.size(), 32u);
    // X25519 clamping: the low three bits of byte 0 are clear, and in byte 31 the top bit is clear
    // and the next one set. Unclamped random bytes would meet these five conditions once in 32
    // tries, so one pair would prove little; twenty do.
    EXPECT_EQ(закрытый[0] & 7, 0);
    EXPECT_EQ(закрытый[31] & 0xC0, 0x40);
    unsigned char выведен[32];
    ASSERT_EQ(crypto_scalarmult_base(выведен, закрытый.data()), 0);
    EXPECT_EQ(std::vector<unsigned char>(выведен, выведен + 32), открытый);
  }
  EXPECT_NE(новаяПара().закрытый, новаяПара().закрытый);
}

class КлючиНаСервере : public ::testing::Test {
protected:
  void SetUp() override {
    podstavnoy::сбросить();
    ASSERT_FALSE(управление("GET", "/faults").is_null()) << "the stand-in is not running";
    запомнитьБазу("");
    const json учётка = podstavnoy::учётка(1);
    usi = учётка["services"][0].get<std::int64_t>();
    State s = loadState();
    auto вход =
        apiLink(учётка["code"].get<std::string>(), "проверка (Windows)", признакУстройства(s));
    ASSERT_TRUE(вход);
    токен = вход->токен;
  }
  void TearDown() override { podstavnoy::сбросить(); }

  // Reads the state from disk on every call, so it follows the path stored now, not a copy the
  // test holds. It throws if the service has no pair.
  std::string конфиг() { return прочестьФайл(loadState().Pairs.at(usi).ConfigPath); }

  ВременныйКаталог дом;
  // Must stay declared after дом: members are initialised in declaration order, and this one needs
  // the directory's path.
  Переменная appdata{"APPDATA", дом.путь()};
  std::string токен;
  std::int64_t usi = 0;
};

TEST_F(КлючиНаСервере, ПервыйКлючИОбновление) {
  State s = loadState();
  первыйКлюч(s, токен, usi);
  // Reloading shows that the pair reached the disk and not only the State passed in.
  s = loadState();
  ASSERT_EQ(s.Pairs.count(usi), 1u);
  const Pair п = s.Pairs.at(usi);
  EXPECT_EQ(п.ConfigPath, дом.путь() + "\\ZELK\\zelk-" + std::to_string(usi) + ".conf");
  EXPECT_GT(п.Generation, 0);
  EXPECT_EQ(п.ConfigGen, п.Generation);
  const std::string закрытый = п.PrivateKey(usi).value();
  unsigned char выведен[32];
  crypto_scalarmult_base(выведен, изBase64(закрытый).data());
  EXPECT_EQ(std::vector<unsigned char>(выведен, выведен + 32), изBase64(п.DevicePub));
  // The server never saw the private key; the file keeps the placeholder.
  for (const auto &з : podstavnoy::запросы()) EXPECT_EQ(з.dump().find(закрытый), std::string::npos);
  EXPECT_EQ(конфиг().find(закрытый), std::string::npos);

  // A matching binding replaces the stored file.
  DeleteFileW(win::шир(п.ConfigPath).c_str());
  ПерехватВывода вывод;
  // The file was just deleted, so finding [Interface] below means it was written anew; empty
  // output means no fallback warning was printed.
  освежитьКонфигурацию(s, токен, usi, п);
  EXPECT_EQ(вывод.прочесть(), "");
  EXPECT_NE(конфиг().find("[Interface]"), std::string::npos);
}

TEST_F(КлючиНаСервере, ОбновлениеБезСервераИСЧужойПривязкой) {
  State s = loadState();
  первыйКлюч(s, токен, usi);
  s = loadState();
  const Pair п = s.Pairs.at(usi);
  const std::string было = конфиг();

  podstavnoy::сбой("all", "down");
  {
    ПерехватВывода вывод;
    освежитьКонфигурацию(s, токен, usi, п);
    EXPECT_EQ(вывод.прочесть(), "Сервер недоступен — поднимаю сохранённой конфигурацией.\n");
  }
  podstavnoy::сбой("all", "up");
  // Each case spoils one field of an otherwise matching answer, so the expected text names the
  // only check that can have failed.
  const struct {
    json привязка;
    std::string текст;
  } случаи[] = {
      {{{"service_id", usi + 1}}, Ф("конфигурация от другой услуги (№%d)", usi + 1)},
      {{{"generation", п.Generation - 1}},
       Ф("конфигурация прежнего поколения (%d, у нас %d)", п.Generation - 1, п.Generation)},
      {{{"client_public_key", "AAAA"}}, "конфигурация выдана под другой ключ"},
      {{{"device_id", "чужой"}}, "конфигурация выдана другому устройству"},
  };
  for (const auto &с : случаи) {
    json ответ = {{"config", "[Interface]\nчужое\n"},
                  {"client_public_key", п.DevicePub},
                  {"device_id", признакУстройства(s)},
                  {"service_id", usi},
                  {"generation", п.Generation}};
    // Overwrites just the field named by the case: with generation G stored, the second case sends
    // G - 1 and leaves the key, device and service matching.
    ответ.update(с.привязка);
    podstavnoy::сбой("all", "json", {{"status", 200}, {"body", ответ}, {"path", "/v1/config/"}});
    ПерехватВывода вывод;
    освежитьКонфигурацию(s, токен, usi, п);
    EXPECT_EQ(вывод.прочесть(), "Внимание: " + с.текст + ". Беру сохранённую конфигурацию.\n");
    // The answer's body holds "чужое", so a refused configuration that was saved anyway would show
    // here.
    EXPECT_EQ(конфиг(), было);
  }
}

TEST_F(КлючиНаСервере, ПоколениеНольИУборка) {
  State s = loadState();
  Pair п;
  п.Generation = 4;
  const Binding б{.ServiceID = usi,
                  .DeviceID = {},
                  .Generation = 0,
                  .PublicKey = "K",
                  .Config = "[Interface]\n"};
  ASSERT_TRUE(сохранитьКонфигурацию(s, usi, п, б));
  s = loadState();
  // A binding of generation 0 does not lower the pair's own 4; the 0 is recorded only as the
  // generation of the stored configuration.
  EXPECT_EQ(s.Pairs.at(usi).Generation, 4);
  EXPECT_EQ(s.Pairs.at(usi).ConfigGen, 0);

  const std::string каталог = дом.путь() + "\\ZELK\\";
  // Each stream is a temporary closed at the end of its statement, so no open handle hinders the
  // removal below.
  for (const char *имя : {"zelk.conf", "zelk-99.conf", "x.CONF", "keep.txt"})
    std::ofstream(std::filesystem::path(win::шир(каталог + имя))) << "x";
  убратьВыданныеКонфигурации();
  const struct {
    const char *имя;
    bool остался;
  } файлы[] = {{"zelk.conf", false},
               {"zelk-99.conf", false},
               {"x.CONF", true},
               {"keep.txt", true},
               {"state.json", true}};
  for (const auto &ф : файлы)
    EXPECT_EQ(std::filesystem::exists(std::filesystem::path(win::шир(каталог + ф.имя))), ф.остался)
        << ф.имя;
  // The configuration saved above goes too, while s, loaded before the cleanup, still holds its
  // path.
  EXPECT_FALSE(
      std::filesystem::exists(std::filesystem::path(win::шир(s.Pairs.at(usi).ConfigPath))));
}

TEST_F(КлючиНаСервере, ЭтапыПерехода) {
  const std::string годная = "[Interface]\nPrivateKey = %CLIENT_PRIVATE_KEY%\nAddress = "
                             "10.66.0.2/32\n[Peer]\nPublicKey = K\nEndpoint = "
                             "127.0.0.1:51820\nAllowedIPs = 0.0.0.0/0\n";
  const Binding б{
      .ServiceID = usi, .DeviceID = {}, .Generation = 2, .PublicKey = "K", .Config = годная};
  Pair сКлючом;
  сКлючом.Generation = 1;
  // 43 characters and "=" give the 44 of an encoded 32-byte key, enough to get past the key stage.
  ASSERT_TRUE(сКлючом.SetPrivateKey(usi, std::string(43, 'A') + "="));
  const struct {
    const char *что;
    Pair пара;
    std::string конфигурация;
    std::string этап, текст;
  } случаи[] = {
      // Before anything is stored: the pair stays as it was.
      {"no sealed key", Pair{}, годная, "ключ", "секрет не расшифровывается на этом компьютере"},
      {"not WireGuard", сКлючом, "[Interface]\n", "проверка", "настройка не похожа на WireGuard"},
      {"a script hook", сКлючом, годная + "PostUp = calc\n", "проверка",
       "в настройке посторонняя строка: PostUp"},
  };
  // The cases stop at the key or check stage, each from a freshly loaded state, and must leave no
  // pair on disk.
  for (const auto &с : случаи) {
    State s = loadState();
    Binding привязка = б;
    привязка.Config = с.конфигурация;
    const auto итог = перейтиНаКонфигурацию(s, usi, с.пара, привязка);
    ASSERT_FALSE(итог) << с.что;
    // Checked before the next line dereferences it: the stage travels as typed data attached to
    // the error.
    ASSERT_NE(итог.error().Данные<ошибкаПерехода>(), nullptr) << с.что;
    EXPECT_EQ(итог.error().Данные<ошибкаПерехода>()->этап, с.этап) << с.что;
    EXPECT_EQ(итог.error().Текст(), с.текст) << с.что;
    ASSERT_NE(итог.error().Причина(), nullptr) << с.что;
    // The outer error adds the stage but no words of its own, so its text equals that of its
    // cause.
    EXPECT_EQ(итог.error().Причина()->Текст(), итог.error().Текст()) << с.что;
    EXPECT_EQ(loadState().Pairs.count(usi), 0u) << с.что;
  }

  // A state directory that cannot hold the file: the save stage fails.
  ВременныйКаталог другой;
  Переменная appdata2("APPDATA", другой.путь());
  // A plain file takes the name the program needs for its directory, so nothing can be created
  // beneath it.
  std::ofstream(std::filesystem::path(win::шир(другой.путь() + "\\ZELK"))) << "не каталог";
  State пусто;
  // The key and configuration are both good here, so the earlier stages pass and only saving can
  // fail.
  const auto сохранить = перейтиНаКонфигурацию(пусто, usi, сКлючом, б);
  ASSERT_FALSE(сохранить);
  EXPECT_EQ(сохранить.error().Данные<ошибкаПерехода>()->этап, "сохранить");
}

} // namespace
