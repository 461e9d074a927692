/*
 * Checks how an update is judged from offer to download: versions are compared, the server's
 * answer is parsed, its files and their names are vetted, and the fetched file is verified. The
 * offer rows start from a complete offer and the download rows from a correctly signed file; a
 * row's edit then alters that good value, which ties a refusal to the edit. Signatures are made
 * here with libsodium, and the checks are handed the matching public key.
 */
#include "obnova/obnova.h"

#include <sodium.h>

#include <array>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "obnova/proverka.h"
#include "podpis/podpis.h"

namespace {

using obnova::Ответ;
using obnova::Файл;

const std::string отпечаток(64, 'a');

// Fills what the offer check demands: an address, a digest of exactly 64 characters (63 is refused
// below) and a release signature. The version signature stays empty because it is enforced after
// the download, not here.
Файл полный(std::string адрес = "https://zelk.test/f") {
  return {.Адрес = std::move(адрес),
          .Отпечаток = отпечаток,
          .Размер = 1,
          .Подпись = "s",
          .ПодписьВерсии = ""};
}

} // namespace

TEST(Обнова, Сравнить) {
  const struct {
    const char *a, *b;
    int знак;
    bool верно;
  } случаи[] = {
      {"7.10", "7.4", 1, true},
      {"7.4", "7.10", -1, true},
      {"7.4", "7.4.0", 0, true},
      {"7.4.0.0", "7.4", 0, true},
      {"07.4", "7.4", 0, true},
      {"7.3.9", "7.4", -1, true},
      {"8", "7.99.99", 1, true},
      {"+7.4", "7.4", 0, true},
      {"-0.4", "0.4", 0, true},
      {"9223372036854775807", "1", 1, true},
      {"7.4-beta", "7.4", 0, false},
      {"7.4", "", 0, false},
      {"7..4", "7.4", 0, false},
      {"7.4.", "7.4", 0, false},
      {"-1.4", "7.4", 0, false},
      {"+", "7", 0, false},
      {" 7.4", "7.4", 0, false},
      {"7.4", "v7.4", 0, false},
      {"99999999999999999999", "1", 0, false},
  };
  for (const auto &с : случаи) {
    const auto р = obnova::Сравнить(с.a, с.b);
    EXPECT_EQ(р.верно, с.верно) << с.a << " / " << с.b;
    // The sign has a meaning only when both versions were readable, so the 0 in refused rows is
    // not compared.
    if (с.верно) {
      EXPECT_EQ(р.знак, с.знак) << с.a << " / " << с.b;
    }
  }
}

TEST(Обнова, СтавитьФайлы) {
  // The edit runs last, on an offer that is already complete, so it can erase or blank something
  // valid. Rows without an edit must skip the call, since an empty std::function throws.
  const auto оффер = [](std::string версия, std::function<void(Ответ &)> правка = {}) {
    Ответ о{.Версия = std::move(версия),
            .Файлы = {{"zelk.exe", полный()}, {"zelk-tray.exe", полный()}}};
    if (правка) правка(о);
    return о;
  };
  const struct {
    const char *имя;
    Ответ ответ;
    bool можно;
    std::string причина;
  } случаи[] = {
      {"новее", оффер("7.10"), true, ""},
      {"то же, записанное иначе", оффер("07.4"), true, ""},
      {"то же с нулём", оффер("7.4.0"), true, ""},
      {"без подписи версии — решит проверка после скачивания",
       оффер("7.5", [](Ответ &о) { о.Файлы["zelk.exe"].ПодписьВерсии.clear(); }), true, ""},
      {"лишний файл не мешает", оффер("7.5", [](Ответ &о) { о.Файлы["readme.txt"] = {}; }), true,
       ""},
      {"та же", оффер("7.4"), false, "Установлена последняя версия (7.4)."},
      {"непонятная", оффер("7.4-beta"), false,
       "Сервер назвал непонятную версию «7.4-beta». Ставить не буду."},
      {"старее", оффер("7.3.9"), false,
       "Сервер предлагает более старую версию (7.3.9 < 7.4). Ставить не буду."},
      {"нет значка", оффер("7.5", [](Ответ &о) { о.Файлы.erase("zelk-tray.exe"); }), false,
       "Обновление неполное: сервер не назвал zelk-tray.exe. Ставить не буду."},
      {"первым проверяется zelk.exe", оффер("7.5", [](Ответ &о) { о.Файлы.clear(); }), false,
       "Обновление неполное: сервер не назвал zelk.exe. Ставить не буду."},
      {"без адреса", оффер("7.5", [](Ответ &о) { о.Файлы["zelk-tray.exe"].Адрес.clear(); }), false,
       "Обновление неполное: у zelk-tray.exe нет адреса. Ставить не буду."},
      {"отпечаток из 63 знаков",
       оффер("7.5", [](Ответ &о) { о.Файлы["zelk.exe"].Отпечаток.pop_back(); }), false,
       "У zelk.exe нет отпечатка — проверить скачанное нечем. Ставить не буду."},
      {"без подписи выпуска", оффер("7.5", [](Ответ &о) { о.Файлы["zelk.exe"].Подпись.clear(); }),
       false, "У zelk.exe нет подписи выпуска. Ставить не буду."},
  };
  for (const auto &с : случаи) {
    const auto р = obnova::СтавитьФайлы(с.ответ, "7.4");
    EXPECT_EQ(р.можно, с.можно) << с.имя;
    EXPECT_EQ(р.причина, с.причина) << с.имя;
  }
}

// An answer without a non-empty string version fails as a whole. Damage elsewhere costs just the
// damaged piece: a files value that is an array leaves an empty map.
TEST(Обнова, Разобрать) {
  using json = nlohmann::json;
  EXPECT_EQ(obnova::Разобрать(json::parse(R"({"files":{}})")).error().Текст(),
            "сервер не назвал версию");
  EXPECT_FALSE(obnova::Разобрать(json::parse(R"({"version":""})")));
  EXPECT_FALSE(obnova::Разобрать(json::parse(R"({"version":7.5})")));
  EXPECT_FALSE(obnova::Разобрать(json::parse(R"([1])")));
  EXPECT_TRUE(obnova::Разобрать(json::parse(R"({"version":"7.5","files":[1]})"))->Файлы.empty());
  // A field of the wrong type reads as empty or 0 and its file stays, but an entry that is not an
  // object is dropped, so four entries give three files. Sizes are cut towards zero: -3.7 becomes
  // -3, not -4.
  const auto о = obnova::Разобрать(json::parse(R"({"version":"7.5","files":{
      "zelk.exe":{"url":"https://zelk.test/z","sha256":"AB","size":12.9,"sig":"s","sig2":"t"},
      "zelk-tray.exe":{"url":5,"sha256":null,"size":"3","sig":true},
      "minus":{"size":-3.7},
      "skipped":"not an object"}})"));
  ASSERT_TRUE(о);
  EXPECT_EQ(о->Версия, "7.5");
  ASSERT_EQ(о->Файлы.size(), 3u);
  const Файл &з = о->Файлы.at("zelk.exe");
  EXPECT_EQ(з.Адрес, "https://zelk.test/z");
  EXPECT_EQ(з.Отпечаток, "AB");
  EXPECT_EQ(з.Размер, 12);
  EXPECT_EQ(з.Подпись, "s");
  EXPECT_EQ(з.ПодписьВерсии, "t");
  const Файл &т = о->Файлы.at("zelk-tray.exe");
  EXPECT_EQ(т.Адрес, "");
  EXPECT_EQ(т.Отпечаток, "");
  EXPECT_EQ(т.Размер, 0);
  EXPECT_EQ(т.Подпись, "");
  EXPECT_EQ(о->Файлы.at("minus").Размер, -3);
}

TEST(Обнова, ПростоеИмя) {
  for (const char *имя : {"zelk.exe", "zelk-tray.exe", "readme.txt", "..zelk", "а.б"})
    EXPECT_TRUE(obnova::ПростоеИмя(имя)) << имя;
  // A slash, backslash or colon is enough for refusal, while leading dots alone are not, as
  // "..zelk" shows. The colon matters by itself: on Windows C:zelk.exe has no separator yet points
  // into the current directory of drive C.
  for (const char *имя : {"", ".", "..", "..\\zelk.exe", "../zelk.exe", "sub/zelk.exe",
                          "C:zelk.exe", "c:\\windows\\zelk.exe", "\\\\host\\share"})
    EXPECT_FALSE(obnova::ПростоеИмя(имя)) << имя;
}

namespace {

// RFC 8032's first test key pair signs the stand-in files here.
struct Ключ {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> открытый{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> закрытый{};
  std::string hex;
  // The pair is derived from the seed, so the same seed gives the same keys on each run. семя must
  // point to at least 64 hex digits, because that length is passed on without looking for the end
  // of the string.
  explicit Ключ(const char *семя) {
    // The result is 1 when the library is already initialised, as it is for the second key, so
    // both 0 and 1 are success.
    EXPECT_GE(sodium_init(), 0);
    std::array<unsigned char, crypto_sign_SEEDBYTES> с{};
    sodium_hex2bin(с.data(), с.size(), семя, 64, nullptr, nullptr, nullptr);
    crypto_sign_seed_keypair(открытый.data(), закрытый.data(), с.data());
    char h[65];
    sodium_bin2hex(h, sizeof h, открытый.data(), открытый.size());
    hex = h;
  }
  // Returns the signature alone, without the message, in padded base64: 64 bytes become 88
  // characters, and the buffer macro also counts the closing zero.
  std::string подписать(std::string_view данные) const {
    std::array<unsigned char, crypto_sign_BYTES> п{};
    crypto_sign_detached(п.data(), nullptr, reinterpret_cast<const unsigned char *>(данные.data()),
                         данные.size(), закрытый.data());
    char b[sodium_base64_ENCODED_LEN(crypto_sign_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b, sizeof b, п.data(), п.size(), sodium_base64_VARIANT_ORIGINAL);
    return b;
  }
};

// The release signature covers the 32 raw digest bytes, not their 64 hex digits, so the hex is
// turned back before signing. The size is set up front because the bytes may include zeros.
std::string байты(std::string_view hex) {
  std::string б(hex.size() / 2, '\0');
  sodium_hex2bin(reinterpret_cast<unsigned char *>(б.data()), б.size(), hex.data(), hex.size(),
                 nullptr, nullptr, nullptr);
  return б;
}

// The key is captured by value so that the returned functions do not depend on the lifetime of the
// argument.
obnova::Проверки проверкиКлючом(const std::string &ключ) {
  return {.выпуска = [ключ](std::string_view о,
                            std::string_view п) { return podpis::ProveritKlyuchom(ключ, о, п); },
          .версии =
              [ключ](std::string_view пл, std::string_view в, std::string_view и,
                     std::string_view о, std::string_view п) {
                return podpis::ProveritVypuskKlyuchom(ключ, пл, в, и, о, п);
              }};
}

} // namespace

TEST(Обнова, Скачанное) {
  const Ключ к("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  const Ключ чужой("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb");
  const std::string дайджест = "5a1b8f0c2e5d7a9b3c4d6e8f0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d";
  const std::string ДАЙДЖЕСТ = [&] {
    std::string s = дайджест;
    for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }();
  // Both signatures are made before the edit runs, so an edited field is not signed again. The row
  // with the digest in capitals therefore passes with signatures made over the lower-case form.
  const auto файл = [&](std::function<void(Файл &)> правка = {}) {
    Файл ф{.Адрес = "https://zelk.test/z",
           .Отпечаток = дайджест,
           .Размер = 0,
           .Подпись = к.подписать(байты(дайджест)),
           .ПодписьВерсии =
               к.подписать(podpis::Утверждение("windows", "7.5", "zelk.exe", дайджест))};
    if (правка) правка(ф);
    return ф;
  };
  // The digest is checked before the signatures: in the row with 64 zeros they would not fit
  // either, yet the event is update_bad_hash. Two empty digests are equal but still refused, so a
  // digest that was not calculated cannot count as a match.
  const struct {
    const char *имя;
    std::string вычислен;
    Файл файл;
    std::optional<obnova::Отказ> отказ;
  } случаи[] = {
      {"всё сошлось", дайджест, файл(), std::nullopt},
      {"отпечаток объявлен заглавными", дайджест, файл([&](Файл &ф) { ф.Отпечаток = ДАЙДЖЕСТ; }),
       std::nullopt},
      {"объявленный размер ничего не решает", дайджест, файл([](Файл &ф) { ф.Размер = -1; }),
       std::nullopt},
      {"другой файл", std::string(64, '0'), файл(),
       obnova::Отказ{"update_bad_hash", "отпечаток не совпал — файл не тот"}},
      {"отпечаток не вычислен", "", файл([](Файл &ф) { ф.Отпечаток.clear(); }),
       obnova::Отказ{"update_bad_hash", "отпечаток не совпал — файл не тот"}},
      {"подпись чужим ключом", дайджест,
       файл([&](Файл &ф) { ф.Подпись = чужой.подписать(байты(дайджест)); }),
       obnova::Отказ{"update_bad_sig",
                     "подпись выпуска не сошлась: подпись выпуска не сходится — файл не наш"}},
      {"без подписи версии", дайджест, файл([](Файл &ф) { ф.ПодписьВерсии.clear(); }),
       obnova::Отказ{"update_bad_sig2", "подпись версии не сошлась: выпуск без подписи версии — "
                                        "ставить не будем"}},
      {"подпись версии от другого файла", дайджест, файл([&](Файл &ф) {
         // Key, digest and version are right here and just the file name differs. The next row
         // does the same with the version, so a signature for 7.4 cannot vouch for 7.5.
         ф.ПодписьВерсии =
             к.подписать(podpis::Утверждение("windows", "7.5", "zelk-tray.exe", дайджест));
       }),
       obnova::Отказ{"update_bad_sig2",
                     "подпись версии не сошлась: подпись версии не сходится — это не тот выпуск"}},
      {"подпись версии от другой версии", дайджест, файл([&](Файл &ф) {
         ф.ПодписьВерсии = к.подписать(podpis::Утверждение("windows", "7.4", "zelk.exe", дайджест));
       }),
       obnova::Отказ{"update_bad_sig2",
                     "подпись версии не сошлась: подпись версии не сходится — это не тот выпуск"}},
  };
  const obnova::Проверки проверки = проверкиКлючом(к.hex);
  for (const auto &с : случаи) {
    const auto отказ = проверки.Скачанное("windows", "7.5", "zelk.exe", с.вычислен, с.файл);
    ASSERT_EQ(отказ.has_value(), с.отказ.has_value()) << с.имя;
    if (!отказ) continue;
    EXPECT_EQ(отказ->Событие, с.отказ->Событие) << с.имя;
    EXPECT_EQ(отказ->Причина, с.отказ->Причина) << с.имя;
  }
  // The statement is signed over the lower-case digest: a signature over the
  // capitals is no signature of this release.
  EXPECT_TRUE(проверки.Скачанное("windows", "7.5", "zelk.exe", ДАЙДЖЕСТ, файл()) == std::nullopt);
  const Файл заглавными = файл([&](Файл &ф) {
    ф.ПодписьВерсии = к.подписать("zelk-vypusk/1\nwindows\n7.5\nzelk.exe\n" + ДАЙДЖЕСТ);
  });
  const auto отказ = проверки.Скачанное("windows", "7.5", "zelk.exe", дайджест, заглавными);
  ASSERT_TRUE(отказ);
  EXPECT_EQ(отказ->Событие, "update_bad_sig2");
}

// A non-empty string in latest_version settles the answer and the flag is ignored: 7.10 calls for
// an update despite false, an unreadable version does not despite true. If the version is empty,
// missing or not a string, nado_obnovitsya decides, and it must be a real boolean, not "true" in
// quotes.
TEST(Обнова, ЗоветОбновиться) {
  const struct {
    const char *ответ;
    bool зовёт;
  } случаи[] = {
      {R"({"latest_version":"7.5"})", true},
      {R"({"latest_version":"7.10","nado_obnovitsya":false})", true},
      {R"({"latest_version":"7.4"})", false},
      {R"({"latest_version":"7.4.0","nado_obnovitsya":true})", false},
      {R"({"latest_version":"7.3"})", false},
      {R"({"latest_version":"непонятно","nado_obnovitsya":true})", false},
      {R"({"latest_version":"","nado_obnovitsya":true})", true},
      {R"({"nado_obnovitsya":true})", true},
      {R"({"latest_version":7.5,"nado_obnovitsya":true})", true},
      {R"({"nado_obnovitsya":"true"})", false},
      {R"({"komandy":[]})", false},
      {R"([])", false},
  };
  for (const auto &с : случаи)
    EXPECT_EQ(obnova::ЗоветОбновиться(nlohmann::json::parse(с.ответ), "7.4"), с.зовёт) << с.ответ;
}
