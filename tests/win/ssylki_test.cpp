// The file toolkit's deletes against links: a tree holding a link to another
// directory, and such a link itself, deleted while the linked files must
// stay. The links are Linux links (see ssylki_linux.h): Wine opens them as
// their targets, so the deletes must see that the handle is not the link the
// path names and leave it; on NTFS the same open holds the link itself, and
// the link goes. Links to files are left out: Wine shows them as plain files
// by every Win32 call, and any delete of one deletes its target.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "osnova/tekst.h"
#include "prava_windows.h"
#include "ssylki_linux.h"
#include "vremenno.h"
#include "win/fayly.h"
#include "win/sistema.h"

namespace {

bool есть(const std::string &путь) {
  return GetFileAttributesW(win::шир(путь).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void записать(const std::string &путь, const std::string &данные) {
  ASSERT_TRUE(win::создатьКаталоги(win::каталогПути(путь)));
  ASSERT_TRUE(win::записатьФайл(путь, данные)) << путь;
}

} // namespace

TEST(УдалениеСоСсылкамиLinux, ФайлыЦелиОстаются) {
  const struct {
    const char *что;
    std::string удалить; // below the fixture's root
    bool своиФайлыУйдут; // the tree's own files
  } случаи[] = {
      {"дерево со ссылками", "\\derevo", true},
      {"ссылка на каталог", "\\derevo\\ssylka", false},
  };
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.что);
    ВременныйКаталог к;
    const std::string дерево = к.путь() + "\\derevo", цель = к.путь() + "\\cel";
    записать(цель + "\\a.txt", "a");
    записать(цель + "\\pod\\b.txt", "b");
    записать(дерево + "\\svoy.txt", "свой");
    записать(дерево + "\\pod\\svoy2.txt", "свой");
    if (!ssylki::естьLinux()) GTEST_SKIP() << "not under Wine: no Linux links";
    ASSERT_TRUE(ssylki::сделать(цель, дерево + "\\ssylka"));
    ASSERT_TRUE(этоСсылка(дерево + "\\ssylka"));

    const osnova::Готово итог = win::удалитьДерево(к.путь() + с.удалить);

    EXPECT_EQ(прочестьФайл(цель + "\\a.txt"), "a");
    EXPECT_EQ(прочестьФайл(цель + "\\pod\\b.txt"), "b");
    EXPECT_EQ(есть(дерево + "\\svoy.txt"), !с.своиФайлыУйдут);
    EXPECT_EQ(есть(дерево + "\\pod"), !с.своиФайлыУйдут);
    if (итог) {
      // As on NTFS: the link went as itself.
      EXPECT_FALSE(есть(к.путь() + с.удалить));
    } else {
      // As under Wine: the link opened as its target is left, and said so.
      EXPECT_TRUE(osnova::Содержит(итог.error().Текст(), "ссылка открылась как то, на что ведёт"))
          << итог.error().Текст();
      EXPECT_TRUE(есть(дерево + "\\ssylka"));
    }
    ssylki::убрать(дерево + "\\ssylka");
  }
}

TEST(УдалениеСоСсылкамиLinux, УдалитьФайлИУбратьСсылкуНеТрогаютЦель) {
  ВременныйКаталог к;
  const std::string цель = к.путь() + "\\cel", ссылка = к.путь() + "\\ssylka";
  записать(цель + "\\a.txt", "a");
  if (!ssylki::естьLinux()) GTEST_SKIP() << "not under Wine: no Linux links";
  ASSERT_TRUE(ssylki::сделать(цель, ссылка));
  win::убратьСсылку(ссылка);
  EXPECT_EQ(прочестьФайл(цель + "\\a.txt"), "a");
  const osnova::Готово файлом = win::удалитьФайл(ссылка);
  EXPECT_EQ(прочестьФайл(цель + "\\a.txt"), "a");
  if (!файлом) {
    EXPECT_TRUE(osnova::Содержит(файлом.error().Текст(), "ссылка открылась как то, на что ведёт"))
        << файлом.error().Текст();
  }
  ssylki::убрать(ссылка);
}
