// The file toolkit: whole files read (missing told from unreadable), replaced
// whole also past a short hold, directories made, files and trees deleted;
// and the one wait-until.
//
// Links are not exercised here: Wine makes no junctions or symbolic links,
// and deleting a Linux link through Win32 deletes its target. On NTFS the
// deletes open every path with FILE_FLAG_OPEN_REPARSE_POINT and act on that
// handle, so a link is removed as itself and never entered.
#include "win/fayly.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "osnova/tekst.h"
#include "vremenno.h"
#include "win/ozhidanie.h"
#include "win/sistema.h"

namespace {

using namespace std::chrono_literals;

void записать(const std::string &путь, const std::string &данные) {
  ASSERT_TRUE(win::записатьФайл(путь, данные)) << путь;
}

TEST(Файлы, ЧтениеОтличаетОтсутствиеОтНечитаемости) {
  ВременныйКаталог к;
  const std::string есть = к.путь() + "\\есть.txt", занят = к.путь() + "\\занят.txt";
  записать(есть, "строка\r\n");
  записать(занят, "x");
  win::Файл держатель(
      CreateFileW(win::шир(занят).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(держатель);

  const auto прочитано = win::прочитатьФайл(есть);
  ASSERT_TRUE(прочитано) << прочитано.error().Текст();
  EXPECT_EQ(*прочитано, "строка\r\n");

  const struct {
    std::string путь;
    bool нет;
  } случаи[] = {
      {к.путь() + "\\нет.txt", true},
      {к.путь() + "\\нет\\нет.txt", true},
      {занят, false},
  };
  for (const auto &с : случаи) {
    const auto и = win::прочитатьФайл(с.путь);
    ASSERT_FALSE(и) << с.путь;
    EXPECT_EQ(и.error().Есть(win::нетФайла), с.нет) << и.error().Текст();
    EXPECT_TRUE(osnova::НачинаетсяС(и.error().Текст(), "не удалось прочитать " + с.путь + ": "))
        << и.error().Текст();
    EXPECT_NE(и.error().Данные<win::КодСистемы>(), nullptr) << с.путь;
  }
}

TEST(Файлы, ЗаменаЦеликомИПослеКороткогоУдержания) {
  ВременныйКаталог к;
  const std::string путь = к.путь() + "\\state.json";
  ASSERT_TRUE(win::заменитьФайл(путь, "первое")); // there was none
  EXPECT_EQ(прочестьФайл(путь), "первое");

  // Held without delete sharing, the file cannot be replaced until it is let go.
  win::Файл держатель(CreateFileW(win::шир(путь).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                  nullptr));
  ASSERT_TRUE(держатель);
  std::thread отпустить([&] {
    std::this_thread::sleep_for(700ms);
    держатель.сбросить();
  });
  const osnova::Готово г = win::заменитьФайл(путь, "второе");
  отпустить.join();
  ASSERT_TRUE(г) << г.error().Текст();
  EXPECT_EQ(прочестьФайл(путь), "второе");
  // Nothing but the file itself is left beside it.
  const auto записи = win::содержимоеКаталога(к.путь());
  ASSERT_EQ(записи.size(), 1u);
  EXPECT_EQ(записи[0].имя, "state.json");
}

TEST(Файлы, КаталогиСоЗвеньямиИФайлНаПути) {
  ВременныйКаталог к;
  const std::string глубоко = к.путь() + "\\а\\б\\в";
  ASSERT_TRUE(win::создатьКаталоги(глубоко));
  ASSERT_TRUE(win::создатьКаталоги(глубоко)) << "an existing one is fine";
  EXPECT_TRUE(GetFileAttributesW(win::шир(глубоко).c_str()) & FILE_ATTRIBUTE_DIRECTORY);

  записать(к.путь() + "\\файл", "x");
  const osnova::Готово г = win::создатьКаталоги(к.путь() + "\\файл\\под");
  ASSERT_FALSE(г);
  EXPECT_TRUE(osnova::Содержит(г.error().Текст(), "не удалось создать каталог"))
      << г.error().Текст();
}

TEST(Файлы, УдалениеФайлаИДерева) {
  ВременныйКаталог к;
  const std::string дерево = к.путь() + "\\дерево";
  ASSERT_TRUE(win::создатьКаталоги(дерево + "\\пустой"));
  ASSERT_TRUE(win::создатьКаталоги(дерево + "\\под\\под"));
  for (const char *имя : {"\\a.txt", "\\под\\b.txt", "\\под\\под\\c.txt"})
    записать(дерево + имя, "x");
  const osnova::Готово файлом = win::удалитьФайл(дерево);
  ASSERT_FALSE(файлом) << "a directory is no file";
  EXPECT_TRUE(osnova::Содержит(файлом.error().Текст(), "это каталог")) << файлом.error().Текст();
  EXPECT_NE(GetFileAttributesW(win::шир(дерево + "\\под\\b.txt").c_str()), INVALID_FILE_ATTRIBUTES);

  ASSERT_TRUE(win::удалитьФайл(дерево + "\\под\\b.txt"));
  EXPECT_EQ(GetFileAttributesW(win::шир(дерево + "\\под\\b.txt").c_str()), INVALID_FILE_ATTRIBUTES);

  const osnova::Готово деревом = win::удалитьДерево(дерево);
  ASSERT_TRUE(деревом) << деревом.error().Текст();
  EXPECT_EQ(GetFileAttributesW(win::шир(дерево).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(win::содержимоеКаталога(к.путь()).empty());

  // A file another handle holds with delete sharing is deleted; its name goes
  // at once or, where the system keeps it, when the holder lets go.
  const std::string держимый = к.путь() + "\\держимый.txt";
  записать(держимый, "x");
  win::Файл держатель(CreateFileW(win::шир(держимый).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(держатель);
  EXPECT_TRUE(win::удалитьФайл(держимый));
  держатель.сбросить();
  EXPECT_EQ(GetFileAttributesW(win::шир(держимый).c_str()), INVALID_FILE_ATTRIBUTES);

  // Missing paths count as deleted.
  EXPECT_TRUE(win::удалитьДерево(дерево));
  EXPECT_TRUE(win::удалитьФайл(к.путь() + "\\нет\\нет.txt"));
}

TEST(Ожидание, СпрашиваетДоСрокаИВСрок) {
  int спрошено = 0;
  EXPECT_TRUE(win::ждатьПока([&] { return ++спрошено == 3; }, 10s, 1ms));
  EXPECT_EQ(спрошено, 3);

  спрошено = 0;
  EXPECT_TRUE(win::ждатьПока([&] { return ++спрошено > 0; }, 0ms, 1h)) << "asked at once";
  EXPECT_EQ(спрошено, 1);

  спрошено = 0;
  const auto начало = std::chrono::steady_clock::now();
  EXPECT_FALSE(win::ждатьПока([&] { return ++спрошено < 0; }, 100ms, 1h));
  EXPECT_GE(std::chrono::steady_clock::now() - начало, 100ms);
  EXPECT_EQ(спрошено, 2) << "once at the start, once at the deadline";
}

} // namespace
