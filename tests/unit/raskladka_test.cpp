// The layouts of the account commands: exact texts, character-counted
// widths, dates and bars.
#include "raskladka/raskladka.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "osnova/tekst.h"

namespace {

using otvety::Service;
using otvety::Разбор;
using otvety::Учётка;

// The 64-bit type matters: 3 * ГиБ, used below, is 3221225472 and does not fit into a signed
// 32-bit integer.
constexpr std::int64_t ГиБ = std::int64_t{1} << 30;

TEST(Счёт, Обрезка) {
  const std::string а30 = "Домашний компьютер на даче №12";
  const std::string а31 = "Рабочий ноутбук в офисе на Мира";
  const std::string а40 = "Очень длинное имя услуги для проверки 40";
  const std::string а41 = "Очень длинное имя услуги для проверки 41!";
  const std::string л31 = "abcdefghijklmnopqrstuvwxyz01234";
  // The cases depend on samples lying exactly at a limit or one character past it, so their
  // lengths are confirmed before anything is cut.
  ASSERT_EQ(osnova::ДлинаВСимволах(а30), 30u);
  ASSERT_EQ(osnova::ДлинаВСимволах(а31), 31u);
  ASSERT_EQ(osnova::ДлинаВСимволах(а40), 40u);
  ASSERT_EQ(osnova::ДлинаВСимволах(а41), 41u);
  const struct {
    std::string текст;
    size_t предел;
    std::string ожидается;
  } случаи[] = {
      {а30, 30, а30},
      {а31, 30, "Рабочий ноутбук в офисе на Ми…"},
      {л31, 30, "abcdefghijklmnopqrstuvwxyz012…"},
      {а40, 40, а40},
      {а41, 40, "Очень длинное имя услуги для проверки 4…"},
      {а41, 30, "Очень длинное имя услуги для …"},
      {"", 30, ""},
      {"ё", 1, "ё"},
      {"ёж", 1, "…"},
  };
  // The limit counts characters, not bytes, and includes the ellipsis: a text of 31 with limit 30
  // keeps 29 and gains "…". With limit 1 an overlong text leaves just the "…".
  for (const auto &с : случаи)
    EXPECT_EQ(raskladka::ОбрезатьДо(с.текст, с.предел), с.ожидается)
        << с.текст << " / " << с.предел;
}

TEST(Счёт, ПоказаннаяДата) {
  const struct {
    std::string срок, ожидается;
  } случаи[] = {
      {"2026-03-31", "31.03.2026"},
      {"2026-03-31T10:00:00Z", "31.03.2026"},
      {"2026-3-01", "2026-3-01"}, // 9 bytes: as it is
      {"2026-3-1", "2026-3-1"},
      {"", ""},
      {"31/03/2026x", "26./2.31/0"},          // any longer ASCII text is cut by position
      {"до конца месяца", "до конца месяца"}, // not ASCII: no date, left whole
  };
  // Ten or more ASCII bytes are taken apart by position: characters 8-9, then 5-6, then 0-3. For
  // "31/03/2026x" those are "26", "/2" and "31/0", which explains the odd result.
  for (const auto &с : случаи) EXPECT_EQ(raskladka::ПоказаннаяДата(с.срок), с.ожидается) << с.срок;
}

TEST(Счёт, СловоВида) {
  const struct {
    std::string вид, слово;
  } случаи[] = {
      {"app", "приложение"},
      {"mobile", "телефон"},
      {"router", "роутер"},
      {"desktop", "компьютер"},
      {"", "—"},
      {"Desktop", "—"},
      {"tv", "—"},
      {" app", "—"},
  };
  // The match is exact: another letter case, a leading space or an unknown kind gives the dash.
  for (const auto &с : случаи) EXPECT_EQ(raskladka::СловоВида(с.вид), с.слово) << с.вид;
}

TEST(Счёт, Заголовок) {
  const struct {
    std::string имя;
    std::int64_t номер;
    std::string заголовок;
  } случаи[] = {
      {"", 0, "Ваш VPN"},
      {"", 7, "Ваш VPN · №7"},
      {"Иван Петров", 0, "Иван Петров"},
      {"Иван Петров", 4242, "Иван Петров · №4242"},
      {"Иван Петров", -1, "Иван Петров"},
  };
  // The number is added only when it is above zero, so 0 and -1 leave the name alone. An empty
  // name is replaced by "Ваш VPN", with or without a number.
  for (const auto &с : случаи)
    EXPECT_EQ(raskladka::ЗаголовокСчёта(с.имя, с.номер), с.заголовок) << с.имя;
}

// A service with the members the listing reads.
Service услуга(std::int64_t usi, std::string метка, std::string статус, std::string срок,
               std::string вид, bool авто = true, std::string имя = "") {
  Service с;
  с.Usi = usi;
  с.Name = std::move(имя);
  с.Label = std::move(метка);
  с.Status = std::move(статус);
  с.Expire = std::move(срок);
  с.Kind = std::move(вид);
  с.Автопродление = авто;
  return с;
}

TEST(Счёт, ПоказанноеИмя) {
  // The label wins over the name, which is used only when the label is empty.
  EXPECT_EQ(raskladka::ПоказанноеИмя(услуга(12, "Дом", "ACTIVE", "", "", true, "vpn-12")), "Дом");
  EXPECT_EQ(raskladka::ПоказанноеИмя(услуга(12, "", "ACTIVE", "", "", true, "vpn-12")), "vpn-12");
}

TEST(Счёт, СтрокаУслуги) {
  // The number is padded to six characters, the name to 30, the kind to nine and the status to
  // eight, with a space after each. Only the name is cut; a longer value elsewhere, such as
  // 1234567 or "приложение", pushes the rest of the line one place to the right. Padding must
  // count characters, since "Дом" is three characters but six bytes.
  const struct {
    Service с;
    std::int64_t выбрана;
    std::string строка;
  } случаи[] = {
      {услуга(12, "Дом", "ACTIVE", "2026-03-31", "desktop"), 0,
       "  №12     Дом                            компьютер ACTIVE   до 31.03.2026\n"},
      {услуга(12, "Дом", "ACTIVE", "2026-03-31", "desktop"), 12,
       "  №12     Дом                            компьютер ACTIVE   до 31.03.2026  ← выбрана\n"},
      {услуга(1234567, "Рабочий ноутбук в офисе на Мира", "PROGRESS", "2026-3-1", "спутник"), 12,
       "  №1234567 Рабочий ноутбук в офисе на Ми… —         PROGRESS до 2026-3-1\n"},
      {услуга(5, "", "ACTIVE", "2027-01-05", "app", false, "vpn-5"), 5,
       "  №5      vpn-5                          приложение ACTIVE   до 05.01.2027  ← выбрана  (не "
       "продлевается сама)\n"},
      // Only an active service is said not to renew itself.
      {услуга(6, "Роутер", "BLOCK", "", "router", false), 0,
       "  №6      Роутер                         роутер    BLOCK    до \n"},
      {услуга(7, "Телефон", "ACTIVE", "", "mobile", false), 0,
       "  №7      Телефон                        телефон   ACTIVE   до   (не продлевается сама)\n"},
      // Nothing is selected: no service is marked, not even one numbered 0.
      {услуга(0, "Ноль", "ACTIVE", "", "mobile"), 0,
       "  №0      Ноль                           телефон   ACTIVE   до \n"},
  };
  for (const auto &с : случаи)
    EXPECT_EQ(raskladka::СтрокаУслуги(с.с, с.выбрана), с.строка) << с.с.Usi;
}

TEST(Счёт, ТекстУслуг) {
  // The balance is rounded to whole roubles, here -150.4 to -150 and below 149.6 to 150. With no
  // services a hint replaces both the list and the closing line about connecting.
  EXPECT_EQ(raskladka::ТекстУслуг(Учётка{.услуги = {}, .имя = "", .номер = 0, .баланс = -150.4}, 0),
            "Ваш VPN · баланс -150 руб.\n\n"
            "Услуг для приложения нет. Оформите её в боте @veradoravuvi.\n");
  const Учётка у{
      .услуги = {услуга(12, "А", "ACTIVE", "", "app"), услуга(13, "Б", "ACTIVE", "", "router")},
      .имя = "Ольга",
      .номер = 9,
      .баланс = 149.6};
  // The second argument is the number of the selected service, so only the line of 13 carries the
  // mark.
  EXPECT_EQ(raskladka::ТекстУслуг(у, 13),
            "Ольга · №9 · баланс 150 руб.\n\n"
            "  №12     А                              приложение ACTIVE   до \n"
            "  №13     Б                              роутер    ACTIVE   до   ← "
            "выбрана\n"
            "\nПодключить:  zelk подключить <№>\n");
}

TEST(Счёт, ТекстРазбора) {
  // Members: verdict, online, handshake seconds, whether they were sent, traffic, status.
  const struct {
    Разбор р;
    std::string текст;
  } случаи[] = {
      {{"", false, 0, false, "", ""}, "Сервер НЕ видит вашего подключения на входе.\n"},
      {{"Всё хорошо.", true, 125, true, "1.2 ГБ", "ACTIVE"},
       "Сервер видит ваше подключение на входе.\n"
       "Последний обмен с входом: 2 мин назад\n"
       "Всего прошло: 1.2 ГБ\n"
       "Всё хорошо.\n"},
      // A handshake of 0 seconds was sent and is shown; an unsent one is not.
      {{"", false, 0, true, "", "BLOCK"},
       "Сервер НЕ видит вашего подключения на входе.\n"
       "Последний обмен с входом: 0 с назад\n"
       "Услуга: приостановлена (чаще всего — ноль на счету)\n"},
      {{"", false, 40, false, "", "PROGRESS"},
       "Сервер НЕ видит вашего подключения на входе.\nУслуга: оформляется\n"},
      {{"", false, 0, false, "", "FROZEN"},
       "Сервер НЕ видит вашего подключения на входе.\nУслуга: FROZEN\n"},
  };
  // Lines without data are left out. The handshake line depends on the flag, not on the number: 40
  // seconds without the flag are not shown. 125 seconds become 2 whole minutes. ACTIVE adds no
  // service line, and an unknown status is printed as it came.
  for (const auto &с : случаи) EXPECT_EQ(raskladka::ТекстРазбора(с.р), с.текст);
}

TEST(Трафик, МеткаДня) {
  const struct {
    std::string день, метка;
  } случаи[] = {
      {"2026-12-01", "01.12"},
      {"2026-03-31", "31.03"},
      {"2026-3-1", "2026-3-1"},
      {"2026/12/01", "2026/12/01"},
      {"2026-12-0x", "2026-12-0x"},
      {"20261-2-01", "20261-2-01"},
      {"12026-12-01", "12026-12-01"},
      {"", ""},
      {"вчера", "вчера"},
  };
  // Stricter than ПоказаннаяДата: the text must be four digits, two and two with dashes between.
  // "2026-12-0x" and "20261-2-01" have the right length but the wrong shape, so they come back
  // unchanged.
  for (const auto &с : случаи) EXPECT_EQ(raskladka::МеткаДня(с.день), с.метка) << с.день;
}

TEST(Трафик, Полоска) {
  // Multiplying values this large by 20 would overflow 64 bits, so these cases catch a length
  // computed that way. Half of the maximum, rounded down, is just under ten marks and gives 9.
  constexpr auto макс = std::numeric_limits<std::int64_t>::max();
  const struct {
    std::int64_t байт, наибольший;
    int n;
  } случаи[] = {
      {1, ГиБ, 1}, // rounds down to 0, kept at 1
      {0, ГиБ, 0},          {ГиБ, ГиБ, 20},     {ГиБ / 2, ГиБ, 10}, {ГиБ / 2 - 1, ГиБ, 9},
      {19, 20, 19},         {1, 20, 1},         {0, 0, 0},          {5, 0, 0},
      {-3, 100, 0},         {1, 1, 20},         {макс, макс, 20},   {макс / 2, макс, 9},
      {макс - 1, макс, 19}, {2 * ГиБ, ГиБ, 20}, // never above 20
  };
  // The length is 20 * байт / наибольший rounded down, but at least 1 for a positive amount and at
  // most 20. A largest value of zero or a negative amount gives 0 rather than a division error or
  // a negative length.
  for (const auto &с : случаи) {
    EXPECT_EQ(raskladka::ДлинаПолоски(с.байт, с.наибольший), с.n)
        << с.байт << " / " << с.наибольший;
    const std::string п = raskladka::Полоска(с.байт, с.наибольший);
    // The bar is 20 characters wide whatever its length, which keeps the amounts after it aligned.
    EXPECT_EQ(п, std::string(с.n, '#') + std::string(20 - с.n, '.')) << с.байт;
  }
}

TEST(Трафик, Текст) {
  // Bars are scaled to the largest day and not to the total. In the next case 1 of 3 GiB gives 20
  // / 3, rounded down to 6 marks, while the heading shows the sum of 4.00.
  EXPECT_EQ(raskladka::ТекстТрафика({{"2026-12-01", 1}, {"2026-12-02", ГиБ}, {"2026-3-1", 0}}),
            "Трафик по дням (всего за период: 1.00 ГБ)\n"
            "  01.12  #...................  1 Б\n"
            "  02.12  ####################  1.00 ГБ\n"
            "  2026-3-1  ....................  0 Б\n");
  // The largest day need not be the last one; only days of nothing are empty.
  EXPECT_EQ(raskladka::ТекстТрафика({{"2026-12-01", 3 * ГиБ}, {"2026-12-02", ГиБ}}),
            "Трафик по дням (всего за период: 4.00 ГБ)\n"
            "  01.12  ####################  3.00 ГБ\n"
            "  02.12  ######..............  1.00 ГБ\n");
  // The largest day is 0 here, so the bar must come out empty without dividing by it.
  EXPECT_EQ(raskladka::ТекстТрафика({{"2026-12-01", 0}}), "Трафик по дням (всего за период: 0 Б)\n"
                                                          "  01.12  ....................  0 Б\n");
}

TEST(Состояние, Баланс) {
  const struct {
    double баланс;
    const char *строка;
  } случаи[] = {
      {-150.4, "Баланс: -150 руб. · работает по счёту, к оплате 150 руб.\n"},
      {-0.4, "Баланс: -0 руб. · работает по счёту, к оплате 0 руб.\n"},
      {0, "Баланс: 0 руб.\n"},
      {1234.6, "Баланс: 1235 руб.\n"},
  };
  // The sign is tested before rounding: -0.4 still gets the wording about payment, although both
  // amounts round to zero. The sum to pay is printed without its minus.
  for (const auto &с : случаи) EXPECT_EQ(raskladka::СтрокаБаланса(с.баланс), с.строка) << с.баланс;
}

TEST(Состояние, ВыбраннаяУслуга) {
  Учётка у;
  Service а;
  а.Usi = 7;
  а.Label = "Домашний интернет для всей семьи, с запасом"; // 43 characters: 39 and "…" stay
  а.Kind = "router";
  а.Status = "ACTIVE";
  а.Expire = "2027-03-31T00:00:00Z";
  а.Entry = "Франкфурт-2";
  // The copy is taken after а is filled, so б keeps its ACTIVE status; the number has to change
  // because the service is looked up by it.
  Service б = а;
  б.Usi = 8;
  б.Label = "";
  // With the label empty this name is shown, and 40 characters are exactly the limit, so nothing
  // is cut.
  б.Name = std::string(40, 'x');
  б.Kind = "tv";
  б.Entry = "";
  // Eight bytes are too few to be cut as a date, so the text appears unchanged. The empty Entry
  // above removes the whole line about the entry point.
  б.Expire = "31.03.26";
  у.услуги = {а, б};
  EXPECT_EQ(raskladka::ТекстВыбраннойУслуги(у, 7),
            "\nУслуга №7 · Домашний интернет для всей семьи, с зап… · роутер\n"
            "Состояние: ACTIVE, оплачена до 31.03.2027\n"
            "Точка входа: Франкфурт-2\n");
  EXPECT_EQ(raskladka::ТекстВыбраннойУслуги(у, 8), "\nУслуга №8 · " + std::string(40, 'x') +
                                                       " · —\n"
                                                       "Состояние: ACTIVE, оплачена до 31.03.26\n");
  // Neither no selection (0) nor a number missing from the list (9) is an error; both give an
  // empty text.
  EXPECT_EQ(raskladka::ТекстВыбраннойУслуги(у, 0), "");
  EXPECT_EQ(raskladka::ТекстВыбраннойУслуги(у, 9), "");
}

} // namespace
