// The layouts of the account commands, the code normalisation, the device tag
// and the token's tray road.
#include "akkaunt.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "store.h"
#include "uslugi.h"
#include "vremenno.h"

namespace {

// 64 bits wide, since 3 * ГиБ below would overflow a 32-bit int.
constexpr std::int64_t ГиБ = std::int64_t{1} << 30;

TEST(Счёт, Обрезка) {
  const std::string а30 = "Домашний компьютер на даче №12";
  const std::string а31 = "Рабочий ноутбук в офисе на Мира";
  const std::string а40 = "Очень длинное имя услуги для проверки 40";
  const std::string а41 = "Очень длинное имя услуги для проверки 41!";
  const std::string л31 = "abcdefghijklmnopqrstuvwxyz01234";
  // The cases below stand right at the limits, so the fixtures' own lengths are checked first; a
  // miscounted string would test nothing.
  ASSERT_EQ(osnova::ДлинаВСимволах(а30), 30u);
  ASSERT_EQ(osnova::ДлинаВСимволах(а31), 31u);
  ASSERT_EQ(osnova::ДлинаВСимволах(а40), 40u);
  ASSERT_EQ(osnova::ДлинаВСимволах(а41), 41u);
  // The ellipsis counts towards the limit: 31 characters cut to 30 become 29 and "…", and at limit
  // 1 "ёж" leaves just the ellipsis. Text exactly at the limit stays whole.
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
  for (const auto &с : случаи)
    EXPECT_EQ(обрезатьДо(с.текст, с.предел), с.ожидается) << с.текст << " / " << с.предел;
}

TEST(Счёт, ПоказаннаяДата) {
  // From 10 ASCII bytes on, the parts are taken by position without looking at the separators:
  // bytes 8-9, 5-6 and 0-3. For "31/03/2026x" these are "26", "/2" and "31/0".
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
  for (const auto &с : случаи) EXPECT_EQ(показаннаяДата(с.срок), с.ожидается) << с.срок;
}

TEST(Счёт, СловоВида) {
  // The match is exact, with no case folding or trimming, so anything unknown, " app" included,
  // becomes a dash.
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
  for (const auto &с : случаи) EXPECT_EQ(словоВида(с.вид), с.слово) << с.вид;
}

TEST(Счёт, Заголовок) {
  // The number is shown only when positive; zero and negative ones are left out, and an empty name
  // falls back to "Ваш VPN".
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
  for (const auto &с : случаи) EXPECT_EQ(заголовокСчёта(с.имя, с.номер), с.заголовок) << с.имя;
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
  // On by default, so the note about not renewing shows up just in the cases that switch it off.
  с.Автопродление = авто;
  return с;
}

// The label wins; the name stands in when the label is empty.
TEST(Счёт, ПоказанноеИмя) {
  EXPECT_EQ(показанноеИмя(услуга(12, "Дом", "ACTIVE", "", "", true, "vpn-12")), "Дом");
  EXPECT_EQ(показанноеИмя(услуга(12, "", "ACTIVE", "", "", true, "vpn-12")), "vpn-12");
}

TEST(Счёт, СтрокаУслуги) {
  // Columns are padded by characters, not bytes: number to 6, name to 30, kind to 9, status to 8,
  // each followed by a blank. The name is cut to fit, while other values run over and push the
  // rest along: 1234567 and "приложение" are each one character too long for their column.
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
  for (const auto &с : случаи) EXPECT_EQ(строкаУслуги(с.с, с.выбрана), с.строка) << с.с.Usi;
}

TEST(Счёт, ТекстУслуг) {
  // The balance is rounded to whole roubles: -150.4 gives -150, and 149.6 below gives 150. With no
  // services, the hint on connecting is replaced by the advice to order one.
  EXPECT_EQ(текстУслуг(Учётка{.услуги = {}, .имя = "", .номер = 0, .баланс = -150.4}, 0),
            "Ваш VPN · баланс -150 руб.\n\n"
            "Услуг для приложения нет. Оформите её в боте @veradoravuvi.\n");
  const Учётка у{
      .услуги = {услуга(12, "А", "ACTIVE", "", "app"), услуга(13, "Б", "ACTIVE", "", "router")},
      .имя = "Ольга",
      .номер = 9,
      .баланс = 149.6};
  EXPECT_EQ(текстУслуг(у, 13), "Ольга · №9 · баланс 150 руб.\n\n"
                               "  №12     А                              приложение ACTIVE   до \n"
                               "  №13     Б                              роутер    ACTIVE   до   ← "
                               "выбрана\n"
                               "\nПодключить:  zelk подключить <№>\n");
}

TEST(Счёт, ТекстРазбора) {
  // Members: verdict, online, handshake seconds, whether they were sent, traffic, status.
  const struct {
    // Empty members leave their line out. The handshake depends on its "sent" flag, not on its
    // value, and is shown in whole minutes once long enough: 125 s is 2 min. ACTIVE adds no line
    // about the service, and an unknown status is printed as it came.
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
  for (const auto &с : случаи) EXPECT_EQ(текстРазбора(с.р), с.текст);
}

TEST(Трафик, МеткаДня) {
  // Stricter than показаннаяДата: the text must be exactly 10 characters, with dashes in their
  // places and digits elsewhere, or it comes back unchanged. "20261-2-01" has the right length but
  // a misplaced dash.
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
  for (const auto &с : случаи) EXPECT_EQ(меткаДня(с.день), с.метка) << с.день;
}

TEST(Трафик, Полоска) {
  // The top of the range catches arithmetic that multiplies by 20 first, which would overflow. It
  // also catches floating point: макс is odd, so макс / 2 is just under half and must give 9,
  // while a double would round it up to 10.
  constexpr auto макс = std::numeric_limits<std::int64_t>::max();
  // The length is 20 * байт / наибольший rounded down, then held between 1 and 20 for positive
  // traffic. ГиБ / 2 - 1 therefore gives 9, not 10. A zero or negative amount, or a largest day of
  // 0, gives an empty bar.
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
  for (const auto &с : случаи) {
    EXPECT_EQ(длинаПолоски(с.байт, с.наибольший), с.n) << с.байт << " / " << с.наибольший;
    const std::string п = полоска(с.байт, с.наибольший);
    // Dots fill the bar up to 20 characters, so the amounts after it line up whatever the length.
    EXPECT_EQ(п, std::string(с.n, '#') + std::string(20 - с.n, '.')) << с.байт;
  }
}

TEST(Трафик, Текст) {
  // Bars are scaled to the largest day of the list, here 1 GiB, so the day with one byte shows the
  // minimum single mark. That byte disappears in the rounded total.
  EXPECT_EQ(текстТрафика({{"2026-12-01", 1}, {"2026-12-02", ГиБ}, {"2026-3-1", 0}}),
            "Трафик по дням (всего за период: 1.00 ГБ)\n"
            "  01.12  #...................  1 Б\n"
            "  02.12  ####################  1.00 ГБ\n"
            "  2026-3-1  ....................  0 Б\n");
  // The largest day need not be the last one; only days of nothing are empty.
  EXPECT_EQ(текстТрафика({{"2026-12-01", 3 * ГиБ}, {"2026-12-02", ГиБ}}),
            "Трафик по дням (всего за период: 4.00 ГБ)\n"
            "  01.12  ####################  3.00 ГБ\n"
            "  02.12  ######..............  1.00 ГБ\n");
  // With no traffic at all the largest day is 0, which must give an empty bar and not a division
  // by zero.
  EXPECT_EQ(текстТрафика({{"2026-12-01", 0}}), "Трафик по дням (всего за период: 0 Б)\n"
                                               "  01.12  ....................  0 Б\n");
}

TEST(Вход, КодДляВхода) {
  // Blanks, tabs and line ends are trimmed from the ends, but an inner blank stays. Upper-casing
  // covers Cyrillic and accented letters as well as ASCII.
  const struct {
    std::string код, ожидается;
  } случаи[] = {
      {"abc123", "ABC123"}, {"  abc123\n", "ABC123"}, {"\tZt3wunyf\r\n", "ZT3WUNYF"},
      {"ab cd", "AB CD"},   {"код-ё", "КОД-Ё"},       {"", ""},
      {" \n", ""},          {"élan", "ÉLAN"},
  };
  for (const auto &с : случаи) EXPECT_EQ(кодДляВхода(с.код), с.ожидается) << с.код;
}

class ПризнакУстройства : public ::testing::Test {
protected:
  ВременныйКаталог каталог;
  // Must stay declared after каталог: members are built in order of declaration, and this one
  // reads the directory's path.
  Переменная appdata{"APPDATA", каталог.путь()};
};

TEST_F(ПризнакУстройства, СоздаётсяОдинРазИСохраняется) {
  State s;
  const std::string тег = признакУстройства(s);
  EXPECT_EQ(тег.size(), 32u);
  EXPECT_EQ(тег.find_first_not_of("0123456789abcdef"), std::string::npos) << тег;
  EXPECT_EQ(s.DeviceTag, тег);
  // Nothing here calls saveState, so finding the tag in the loaded state proves that
  // признакУстройства saved it itself.
  EXPECT_EQ(loadState().DeviceTag, тег);
  EXPECT_EQ(признакУстройства(s), тег);

  // Another computer (a fresh state) gets another tag.
  State другое;
  ВременныйКаталог ещё;
  // A separate directory for the second state, because making a tag also writes the state file.
  Переменная другойКаталог("APPDATA", ещё.путь());
  EXPECT_NE(признакУстройства(другое), тег);
}

TEST_F(ПризнакУстройства, ИмеющийсяНеПерезаписывается) {
  State s;
  s.DeviceTag = "0123456789abcdef0123456789abcdef";
  s.ActiveUsi = 3;
  ASSERT_TRUE(saveState(s));
  const std::string было = прочестьФайл(statePath());
  State прочитано = loadState();
  прочитано.ActiveUsi = 99; // unsaved change: must not reach the file
  EXPECT_EQ(признакУстройства(прочитано), "0123456789abcdef0123456789abcdef");
  // Compared byte for byte: had the call saved the state, the file would now hold ActiveUsi 99
  // instead of 3.
  EXPECT_EQ(прочестьФайл(statePath()), было);
}

TEST(Токен, ЕстьТокен) {
  State s;
  ASSERT_TRUE(s.SetToken("tok-123"));
  EXPECT_EQ(токен(s), "tok-123");
}

TEST(Токен, ВЗначкеБезВходаОбрываетДействие) {
  protsess::режимЗначка = true;
  // Stays empty if nothing is thrown, so the final comparison also fails when токен simply
  // returns.
  std::string значение;
  try {
    токен(State{});
  } catch (const Паника &п) {
    значение = п.значение;
  }
  // The flag is shared by the whole process and is put back before the check, so that later tests
  // do not run in tray mode.
  protsess::режимЗначка = false;
  EXPECT_EQ(значение, "нужен вход");
}

} // namespace
