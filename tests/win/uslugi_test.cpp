// The code normalisation, the device tag and the token's tray road.
#include "uslugi.h"

#include <gtest/gtest.h>

#include "store.h"
#include "vremenno.h"

namespace {

// Checks the normalising of a login code, the making of the device tag and the fetching of the
// token. The tag tests point APPDATA at a temporary directory and compare the returned tag with
// the one in State and the one on disk. The token tests cover a stored token and, in tray mode, a
// missing one, which ends in an exception.
TEST(Вход, КодДляВхода) {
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
  // Declared before appdata, whose initialiser needs its path; members are built in this order.
  ВременныйКаталог каталог;
  Переменная appdata{"APPDATA", каталог.путь()};
};

TEST_F(ПризнакУстройства, СоздаётсяОдинРазИСохраняется) {
  State s;
  const std::string тег = признакУстройства(s);
  // 32 lowercase hexadecimal digits, that is 128 bits.
  EXPECT_EQ(тег.size(), 32u);
  EXPECT_EQ(тег.find_first_not_of("0123456789abcdef"), std::string::npos) << тег;
  EXPECT_EQ(s.DeviceTag, тег);
  EXPECT_EQ(loadState().DeviceTag, тег);
  EXPECT_EQ(признакУстройства(s), тег);

  // Another computer (a fresh state) gets another tag.
  State другое;
  ВременныйКаталог ещё;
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
  EXPECT_EQ(прочестьФайл(statePath()), было);
}

TEST(Токен, ЕстьТокен) {
  State s;
  ASSERT_TRUE(s.SetToken("tok-123"));
  EXPECT_EQ(токен(s), "tok-123");
}

TEST(Токен, ВЗначкеБезВходаОбрываетДействие) {
  // A process-wide flag, reset before the check so that later tests don't inherit tray mode.
  protsess::режимЗначка = true;
  std::string значение;
  try {
    токен(State{});
  } catch (const Паника &п) {
    значение = п.значение;
  }
  protsess::режимЗначка = false;
  EXPECT_EQ(значение, "нужен вход");
}

} // namespace
