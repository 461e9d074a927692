/*
 * Checks path handling done on the text alone: cleaning a path, asking whether it lies inside a
 * directory, and asking whether it is a given file. The comparisons have to see cleaned paths,
 * since their cases contain "..", doubled separators and forward slashes. They also ignore letter
 * case, for Cyrillic as well as Latin.
 */
#include "puti/puti.h"

#include <string_view>

#include <gtest/gtest.h>

TEST(Пути, Очистить) {
  const struct {
    std::string_view путь, чистый;
  } случаи[] = {
      {"C:\\ProgramData\\ZELK\\svoy\\zelk.conf", "C:\\ProgramData\\ZELK\\svoy\\zelk.conf"},
      {"C:/ProgramData//ZELK\\\\svoy/", "C:\\ProgramData\\ZELK\\svoy"},
      {"C:\\ProgramData\\ZELK\\.\\svoy\\..\\..\\Windows", "C:\\ProgramData\\Windows"},
      {"C:\\..\\..\\Windows", "C:\\Windows"},
      {"\\\\server\\share\\..\\..\\x", "\\\\server\\share\\x"},
      {"UNC\\server\\share\\ZELK", "UNC\\server\\share\\ZELK"},
      {"a\\..\\..\\b", "..\\b"},
      {"", "."},
      {"C:", "C:"},
  };
  // In the third case "." disappears and the two ".." remove svoy and ZELK. A ".." cannot climb
  // above a drive root or a server's share, but a relative path keeps what is left over:
  // "a\..\..\b" becomes "..\b".
  for (const auto &с : случаи) EXPECT_EQ(puti::Очистить(с.путь), с.чистый) << с.путь;
}

TEST(Пути, Внутри) {
  constexpr std::string_view каталог = "C:\\ProgramData\\ZELK\\svoy";
  const struct {
    std::string_view путь;
    bool внутри;
  } случаи[] = {
      {"C:\\ProgramData\\ZELK\\svoy\\zelk.conf", true},
      {"c:\\programdata\\zelk\\SVOY\\zelk.conf", true},
      {"C:\\ProgramData\\ZELK\\svoy\\a\\b\\c.txt", true},
      {"C:\\ProgramData\\ZELK\\svoy", false},
      {"C:\\ProgramData\\ZELK\\svoy\\", false},
      {"C:\\ProgramData\\ZELK\\svoyX\\zelk.conf", false},
      {"C:\\ProgramData\\ZELK\\svoy\\..\\chuzhoy\\zelk.conf", false},
      {"C:\\ProgramData\\ZELK\\svoy\\..\\svoy\\zelk.conf", true},
      {"D:\\ProgramData\\ZELK\\svoy\\zelk.conf", false},
      {"UNC\\server\\share\\ProgramData\\ZELK\\svoy\\zelk.conf", false},
      {"\\\\server\\C$\\ProgramData\\ZELK\\svoy\\zelk.conf", false},
  };
  // The directory itself is not inside itself, with or without a trailing separator. A shared
  // prefix is not enough either: svoyX must fail, so the match has to end at a separator.
  for (const auto &с : случаи) EXPECT_EQ(puti::Внутри(с.путь, каталог), с.внутри) << с.путь;
  EXPECT_TRUE(puti::Внутри("C:\\Users\\Иван\\файл", "c:\\users\\иван"));
}

TEST(Пути, Тот) {
  constexpr std::string_view файл = "C:\\Users\\Иван\\AppData\\Roaming\\ZELK\\zelk.conf";
  const struct {
    std::string_view путь;
    bool тот;
  } случаи[] = {
      {"C:\\Users\\Иван\\AppData\\Roaming\\ZELK\\zelk.conf", true},
      {"c:/users/ИВАН/appdata/roaming/zelk//ZELK.CONF", true},
      {"C:\\Users\\Иван\\AppData\\Roaming\\ZELK\\.\\x\\..\\zelk.conf", true},
      {"C:\\Users\\Иван\\AppData\\Roaming\\ZELK\\zelk.conf2", false},
      {"C:\\Users\\Иван\\AppData\\Roaming\\ZELK", false},
      {"C:\\Users\\Пётр\\AppData\\Roaming\\ZELK\\zelk.conf", false},
      {"D:\\Users\\Иван\\AppData\\Roaming\\ZELK\\zelk.conf", false},
  };
  // The whole path must match, so a longer file name and the parent directory are both refused.
  for (const auto &с : случаи) EXPECT_EQ(puti::Тот(с.путь, файл), с.тот) << с.путь;
}
