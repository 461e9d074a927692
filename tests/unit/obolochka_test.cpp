#include "obolochka/obolochka.h"

#include <string>

#include <gtest/gtest.h>

struct СлучайКавычек {
  std::string текст, внутри;
};

TEST(Оболочка, Внутри) {
  const СлучайКавычек случаи[] = {
      {"", ""},
      {"C:\\Program Files\\ZELK\\zelk.exe", "C:\\Program Files\\ZELK\\zelk.exe"},
      // Only quotes matter inside single quotes: $, backtick and " stay as they are.
      {"$env:TEMP `n \"x\"", "$env:TEMP `n \"x\""},
      {"Документы пользователя", "Документы пользователя"},
      {"it's", "it''s"},
      {"''", "''''"},
      {"a\u2018b\u2019c\u201Ad\u201Be", "a\u2018\u2018b\u2019\u2019c\u201A\u201Ad\u201B\u201Be"},
      // Neighbours of the quote range are not quotes.
      {"\u2017\u201C\u201D\u0060", "\u2017\u201C\u201D\u0060"},
      {std::string("a\0b\0", 4), "ab"},
      {"a\xFF"
       "b",
       "a\uFFFDb"},
      {"\xD0", "\uFFFD"},
      // An overlong apostrophe or NUL must not come out as one.
      {"\xC0\xA7", "\uFFFD\uFFFD"},
      {"\xC0\x80", "\uFFFD\uFFFD"},
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"\uFFFD", "\uFFFD"},
      {"\U0001F600'", "\U0001F600''"},
  };
  for (const auto &с : случаи) EXPECT_EQ(obolochka::Внутри(с.текст), с.внутри) << с.текст;
}

TEST(Оболочка, Кавычки) {
  const СлучайКавычек случаи[] = {
      {"", "''"},
      {"zelk", "'zelk'"},
      {std::string("O'Brien\u2019s\0 file", 17), "'O''Brien\u2019\u2019s file'"},
      {"'; Remove-Item C:\\ -Recurse; '", "'''; Remove-Item C:\\ -Recurse; '''"},
  };
  for (const auto &с : случаи) EXPECT_EQ(obolochka::Кавычки(с.текст), с.внутри) << с.текст;
}
