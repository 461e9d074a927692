/*
 * Checks how the server's JSON answers become plain values and records, above all when fields have
 * foreign types. The basic readers fall back to a default instead of failing, and the account,
 * diagnosis and day records show the same leniency. A binding is stricter and is rejected whole,
 * and a task needs an exact number.
 */
#include "otvety/otvety.h"

#include <gtest/gtest.h>

using namespace otvety;

namespace {

json j(const char *s) {
  return json::parse(s);
}

TEST(Ответы, ПравилаЧтенияПриЧужихТипах) {
  const json о = j(R"({"t":"x","n":12.9,"m":-3.7,"i":41,"s":"5","b":true,"nb":"true","z":null,
    "big":1e300,"u":18446744073709551615,"l":[{"a":1},2,"x",null,{"b":2}],"nl":{"a":1}})");
  // One field is read through four readers, and those that do not fit its type give "", 0, false
  // or an empty list. Fractions are cut towards zero, and numbers too large for the type stop at
  // INT64_MAX. The list "l" has five items but yields two, because items that are not objects are
  // skipped.
  const struct {
    const char *ключ;
    std::string текст;
    std::int64_t целое;
    bool логич;
    size_t список;
  } случаи[] = {
      {"t", "x", 0, false, 0},          {"n", "", 12, false, 0},        {"m", "", -3, false, 0},
      {"i", "", 41, false, 0},          {"s", "5", 0, false, 0},        {"b", "", 0, true, 0},
      {"nb", "true", 0, false, 0},      {"z", "", 0, false, 0},         {"нет", "", 0, false, 0},
      {"big", "", INT64_MAX, false, 0}, {"u", "", INT64_MAX, false, 0}, {"l", "", 0, false, 2},
      {"nl", "", 0, false, 0},
  };
  for (const auto &с : случаи) {
    EXPECT_EQ(Текст(о, с.ключ), с.текст) << с.ключ;
    EXPECT_EQ(Целое(о, с.ключ), с.целое) << с.ключ;
    EXPECT_EQ(Логич(о, с.ключ), с.логич) << с.ключ;
    EXPECT_EQ(Список(о, с.ключ).size(), с.список) << с.ключ;
  }
  EXPECT_DOUBLE_EQ(Число(о, "n"), 12.9);
  // The third argument is what comes back when the field is not a boolean; the string "true" is
  // not converted.
  EXPECT_TRUE(Логич(о, "nb", true));
  // An answer that is not an object reads as empty throughout.
  for (const char *не : {"[1,2]", "\"x\"", "null", "3"}) {
    EXPECT_EQ(Текст(j(не), "t"), "");
    EXPECT_TRUE(Список(j(не), "l").empty());
    EXPECT_TRUE(УчёткаИз(j(не)).услуги.empty());
  }
}

TEST(Ответы, Привязка) {
  const json полная = j(R"({"config":"[Interface]","client_public_key":"K","device_id":"d",
    "service_id":7,"generation":3.9})");
  const auto п = bindingOf(полная);
  ASSERT_TRUE(п);
  EXPECT_EQ(п->ServiceID, 7);
  EXPECT_EQ(п->Generation, 3);
  EXPECT_EQ(п->PublicKey, "K");
  EXPECT_EQ(п->DeviceID, "d");
  EXPECT_EQ(п->Config, "[Interface]");
  const struct {
    const char *ключ;
    json значение;
  } порчи[] = {
      {"config", ""},
      {"config", 5},
      {"client_public_key", ""},
      {"device_id", nullptr},
      {"service_id", "7"},
      {"generation", true},
      {"generation", json::array()},
  };
  // A binding is all or nothing: a wrong type, an empty string or a missing key in one field
  // rejects it. Starting from a fresh copy keeps the damage of one row out of the next.
  for (const auto &п2 : порчи) {
    json испорчена = полная;
    испорчена[п2.ключ] = п2.значение;
    EXPECT_FALSE(bindingOf(испорчена)) << п2.ключ << " = " << п2.значение;
    испорчена.erase(п2.ключ);
    EXPECT_FALSE(bindingOf(испорчена)) << "без " << п2.ключ;
  }
}

TEST(Ответы, УчёткаИУслуги) {
  // A non-empty title wins over name. The two flags have opposite defaults: a missing or
  // non-boolean auto_bill means true, while a non-boolean connectable means false.
  const Учётка у = УчёткаИз(j(R"({"name":"Иван","uid":42.0,"balance":-150.4,"services":[
    {"usi":5,"title":"","name":"Домашняя","status":"ACTIVE","kind":"app","connectable":true},
    {"usi":6,"title":"Рабочая","name":"x","auto_bill":false},
    {"usi":7,"auto_bill":"no","connectable":"yes"},
    "мусор"]})"));
  EXPECT_EQ(у.имя, "Иван");
  EXPECT_EQ(у.номер, 42);
  EXPECT_DOUBLE_EQ(у.баланс, -150.4);
  ASSERT_EQ(у.услуги.size(), 3u);
  EXPECT_EQ(у.услуги[0].Name, "Домашняя");
  EXPECT_TRUE(у.услуги[0].Автопродление);
  EXPECT_TRUE(у.услуги[0].Connectable);
  EXPECT_EQ(у.услуги[1].Name, "Рабочая");
  EXPECT_FALSE(у.услуги[1].Автопродление);
  EXPECT_TRUE(у.услуги[2].Автопродление);
  EXPECT_FALSE(у.услуги[2].Connectable);
}

TEST(Ответы, РазборДниПоручения) {
  // A handshake 0 seconds ago is a real value, so a separate flag tells it from a missing or
  // unreadable one.
  const Разбор р =
      РазборИз(j(R"({"verdict":"ок","online":true,"handshake_ago":0,"traffic":"1 ГБ"})"));
  EXPECT_TRUE(р.ЕстьРукопожатие);
  EXPECT_EQ(р.РукопожатиеСек, 0);
  EXPECT_TRUE(р.НаСвязи);
  EXPECT_FALSE(РазборИз(j(R"({"handshake_ago":"5"})")).ЕстьРукопожатие);

  // The bare 3 is dropped, but an object with unreadable fields keeps its place as an empty day.
  const auto дни =
      ДниИз(j(R"({"days":[{"den":"2026-12-01","bytes":1073741824.7},{"den":5,"bytes":"1"},3]})"));
  ASSERT_EQ(дни.size(), 2u);
  EXPECT_EQ(дни[0].Дата, "2026-12-01");
  EXPECT_EQ(дни[0].Байт, 1073741824);
  EXPECT_EQ(дни[1].Дата, "");
  EXPECT_EQ(дни[1].Байт, 0);

  std::vector<std::string> отвергнутые;
  // Of eight tasks two are kept, four are refused for their number, and the two with a missing or
  // empty chto vanish without being reported.
  const auto п = ПорученияИз(j(R"({"komandy":[{"id":1,"chto":"obnovit"},{"id":0,"chto":"x"},
    {"id":2},{"id":3,"chto":""},{"id":4.5,"chto":"diag"},{"id":"5","chto":"y"},
    {"id":6.0,"chto":"diag","parametr":"send"},{"chto":"z"}]})"),
                             &отвергнутые);
  ASSERT_EQ(п.size(), 2u);
  EXPECT_EQ(п[0].Номер, 1);
  EXPECT_EQ(п[1].Номер, 6);
  EXPECT_EQ(п[1].Параметр, "send");
  // Refused with the number as sent; a task without a word is no task at all.
  EXPECT_EQ(отвергнутые, (std::vector<std::string>{"0", "4.5", "\"5\"", ""}));
}

// A number must be a positive whole value that is known exactly. Written as a fraction,
// 9007199254740991.0 passes but 9007199254740992.0 does not, because from 2^53 on a double can no
// longer tell neighbouring integers apart. The integer 9007199254740993 passes, as it never goes
// through a double.
TEST(Ответы, НомерТолькоТочноеЦелое) {
  const struct {
    const char *число;
    std::optional<std::int64_t> номер;
  } случаи[] = {
      {"1", 1},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},
      {"18446744073709551615", std::nullopt},
      {"18446744073709551617", std::nullopt},
      {"1e308", std::nullopt},
      {"-1e308", std::nullopt},
      {"9007199254740991.0", 9007199254740991},
      {"9007199254740992.0", std::nullopt},
      {"9007199254740993", 9007199254740993},
      {"41.0", 41},
      {"4e1", 40},
      {"4.5", std::nullopt},
      {"0.999999", std::nullopt},
      {"0", std::nullopt},
      {"-0.0", std::nullopt},
      {"-3", std::nullopt},
      {"\"7\"", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto &с : случаи)
    EXPECT_EQ(Номер(j((std::string(R"({"id":)") + с.число + "}").c_str()), "id"), с.номер)
        << с.число;
  EXPECT_EQ(Номер(j("{}"), "id"), std::nullopt);
  EXPECT_EQ(Номер(j("[1]"), "id"), std::nullopt);
}

// Twelve characters are the limit: a key of 12 stays whole, one of 13 keeps its first 12 and gains
// an ellipsis.
TEST(Ответы, КороткийКлюч) {
  EXPECT_EQ(Короче("abcdefghijkl"), "abcdefghijkl");
  EXPECT_EQ(Короче("abcdefghijklm"), "abcdefghijkl…");
  EXPECT_EQ(Короче("mSPMg+W0i1V4hV7Hm0K0cO2GnCKjHsCsu4VvfR5eS0Y="), "mSPMg+W0i1V4…");
}

} // namespace
