/*
 * Checks the text helpers: conversions between UTF-8, UTF-16 and OEM bytes, then case, trimming
 * and lengths counted in characters.
 */
#include "osnova/tekst.h"

#include <gtest/gtest.h>

using namespace osnova;

TEST(Текст, UTF16ТудаИОбратно) {
  const std::string случаи[] = {"", "abc", "Привет", "ключ#1a2b", "\xF0\x9F\x98\x80 смайл", "ё Ё"};
  for (const auto &s : случаи) EXPECT_EQ(ИзUTF16(ВUTF16(s)), s);
  // U+1F600 lies above U+FFFF, so it takes a surrogate pair: one character, two units.
  EXPECT_EQ(ВUTF16("\xF0\x9F\x98\x80").size(), 2u);
  // A broken byte becomes U+FFFD, a lone surrogate as well.
  EXPECT_EQ(ИзUTF16(ВUTF16("a\xFF")), "a\xEF\xBF\xBD");
  EXPECT_EQ(ИзUTF16(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Текст, ИзOEM) {
  struct {
    std::string байты, текст;
  } случаи[] = {
      {"\x8F\xE0\xA8\xA2\xA5\xE2", "Привет"},
      {"Привет", "Привет"},
      {"ok \xF0\xF1", "ok Ёё"},
      {"\xB0\xDF\xF2\xFF", "····"},
      {"\x80\xAF\xE0\xEF", "Апря"},
      {"", ""},
  };
  // Input that is already valid UTF-8 comes back unchanged; otherwise bytes are mapped one by one,
  // 0x8F to П.
  for (const auto &с : случаи) EXPECT_EQ(изOEM(с.байты), с.текст);
}

TEST(Текст, РегистрИСимволы) {
  EXPECT_EQ(ВНижнийРегистр("Access Is DENIED Отказано Ёлка"), "access is denied отказано ёлка");
  EXPECT_TRUE(РавныБезРегистра("C:\\Program Files\\App.EXE", "c:\\program files\\app.exe"));
  // Seven Cyrillic letters and three ASCII characters: 10 symbols in 17 bytes.
  EXPECT_EQ(ДлинаВСимволах("вход <код>"), 10u);
  EXPECT_EQ(ПервыеСимволы("привет", 3), "при");
  EXPECT_EQ(Обрезать("  \r\n текст \t\n"), "текст");
  EXPECT_FALSE(ВерныйUTF8("\xD0"));
  EXPECT_TRUE(ВерныйUTF8("\xEF\xBF\xBD"));
}
