// The privileged side's directories and deletes on Wine's file system. Wine
// stores no security descriptor and names the user as the owner of every
// file: what shows here is the handling of what stands in a directory's
// place (nothing, a directory, a file, a link), the moving aside, and the
// final-path checks; the rights themselves only Windows keeps.
#include "prava_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "osnova/tekst.h"
#include "ssylki_linux.h"
#include "vremenno.h"
#include "win/fayly.h"
#include "win/sistema.h"

namespace {

constexpr char sddl[] = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

bool каталог(const std::string &путь) {
  const DWORD а = GetFileAttributesW(win::шир(путь).c_str());
  return а != INVALID_FILE_ATTRIBUTES && (а & FILE_ATTRIBUTE_DIRECTORY);
}

void записать(const std::string &путь, const std::string &данные) {
  ASSERT_TRUE(win::создатьКаталоги(win::каталогПути(путь)));
  ASSERT_TRUE(win::записатьФайл(путь, данные)) << путь;
}

} // namespace

TEST(КаталогСПравами, НовыйСуществующийФайлНаМесте) {
  ВременныйКаталог к;
  const std::string путь = к.путь() + "\\otvet";
  const Готово новый = каталогСПравами(путь, sddl);
  ASSERT_TRUE(новый) << новый.error().Текст();
  EXPECT_TRUE(каталог(путь));
  записать(путь + "\\f.txt", "своё");
  const Готово снова = каталогСПравами(путь, sddl);
  EXPECT_TRUE(снова) << снова.error().Текст();
  EXPECT_EQ(прочестьФайл(путь + "\\f.txt"), "своё") << "an existing one keeps its content";

  const Готово неверныеПрава = каталогСПравами(к.путь() + "\\novyy", "D:(не SDDL");
  ASSERT_FALSE(неверныеПрава);
  EXPECT_TRUE(неверныеПрава.error().Текст().starts_with("права \"D:(не SDDL\": "))
      << неверныеПрава.error().Текст();

  записать(к.путь() + "\\fayl", "x");
  const Готово файл = каталогСПравами(к.путь() + "\\fayl", sddl);
  ASSERT_FALSE(файл);
  EXPECT_EQ(файл.error().Текст(), "на месте каталога " + к.путь() + "\\fayl лежит файл");
  EXPECT_EQ(прочестьФайл(к.путь() + "\\fayl"), "x") << "a file is never removed";

  const Готово безРодителя = каталогСПравами(к.путь() + "\\net\\pod", sddl);
  ASSERT_FALSE(безРодителя) << "parents are never made without rights";
  EXPECT_TRUE(безРодителя.error().Текст().starts_with("не удалось создать каталог "))
      << безРодителя.error().Текст();
}

TEST(КаталогСПравами, СсылкаНаМестеНеВедётКЦели) {
  ВременныйКаталог к;
  const std::string цель = к.путь() + "\\cel", путь = к.путь() + "\\svoy";
  записать(цель + "\\a.txt", "a");
  if (!ssylki::естьLinux()) GTEST_SKIP() << "not under Wine: no Linux links";
  ASSERT_TRUE(ssylki::сделать(цель, путь));
  const auto корень = свойКорень(путь, sddl);
  const Готово каталогом = каталогСПравами(путь, sddl);
  for (const auto &[что, ошибка] :
       {std::pair{"корень", корень ? std::string() : корень.error().Текст()},
        std::pair{"каталог", каталогом ? std::string() : каталогом.error().Текст()}}) {
    SCOPED_TRACE(что);
    // On NTFS the link itself is moved aside (or deleted) and the directory
    // made; Wine opens the target, which is never acted on.
    if (!ошибка.empty()) {
      EXPECT_EQ(ошибка, путь + " — ссылка, и она не открылась как ссылка");
    }
  }
  EXPECT_EQ(прочестьФайл(цель + "\\a.txt"), "a");
  EXPECT_TRUE(каталог(цель));
  EXPECT_TRUE(win::содержимоеКаталога(цель).size() == 1u) << "nothing moved into the target";
  ssylki::убрать(путь);
}

TEST(СвойКорень, ЧужойОтодвигаетсяИСоздаётсяНовый) {
  ВременныйКаталог к;
  const std::string корень = к.путь() + "\\ZELK";
  const auto новый = свойКорень(корень, sddl);
  ASSERT_TRUE(новый) << новый.error().Текст();
  EXPECT_TRUE(новый->empty()) << "nothing stood there";
  ASSERT_TRUE(каталог(корень));

  // Wine names the user as every file's owner: a root that is there is a
  // user's, as on Windows one that SYSTEM, Administrators or TrustedInstaller
  // do not own.
  const win::Файл ручка(CreateFileW(win::шир(корень).c_str(), READ_CONTROL, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  const auto кто = владелец(ручка.get());
  ASSERT_TRUE(кто) << кто.error().Текст();
  if (владелецСистемы(*кто)) GTEST_SKIP() << "this system keeps owners: " << *кто;
  EXPECT_EQ(*кто, sidУстановщика().value_or("?"));

  записать(корень + "\\vladelec.sid", "S-1-5-21-1-2-3-1001");
  записать(корень + "\\sluzhba\\zadanie.json", "{}");
  const auto второй = свойКорень(корень, sddl);
  ASSERT_TRUE(второй) << второй.error().Текст();
  ASSERT_EQ(второй->size(), 1u);
  const std::string отодвинут = второй->front();
  EXPECT_TRUE(отодвинут.starts_with(корень + "-chuzhoy-")) << отодвинут;
  EXPECT_EQ(прочестьФайл(отодвинут + "\\vladelec.sid"), "S-1-5-21-1-2-3-1001");
  EXPECT_EQ(прочестьФайл(отодвинут + "\\sluzhba\\zadanie.json"), "{}");
  EXPECT_TRUE(каталог(корень));
  EXPECT_TRUE(win::содержимоеКаталога(корень).empty()) << "made anew";

  const auto третий = свойКорень(корень, sddl);
  ASSERT_TRUE(третий);
  ASSERT_EQ(третий->size(), 1u);
  EXPECT_NE(третий->front(), отодвинут) << "every one moved aside gets a name of its own";

  ASSERT_TRUE(win::удалитьДерево(корень));
  записать(корень, "no helper in this prefix");
  const auto файл = свойКорень(корень, sddl);
  ASSERT_FALSE(файл) << "a file in the root's place is refused, not moved";
  EXPECT_EQ(файл.error().Текст(), "на месте каталога " + корень + " лежит файл");
}

TEST(УдалитьСвоё, ТолькоСвойФайлЧерезРучку) {
  ВременныйКаталог к;
  const std::string свой = к.путь() + "\\ZELK";
  записать(свой + "\\sluzhba\\zadanie.json", "{}");
  записать(свой + "\\sluzhba\\drugoy.txt", "x");
  записать(к.путь() + "\\chuzhoy.txt", "чужой");
  const struct {
    std::string путь;
    std::string ошибка; // empty: deleted
  } случаи[] = {
      {свой + "\\sluzhba\\zadanie.json", ""},
      {свой + "\\sluzhba\\zelk.conf", ""}, // missing: nothing to do
      {свой + "\\sluzhba\\..\\..\\chuzhoy.txt", "файл лежит не там, где ждали: " + свой +
                                                    "\\sluzhba\\..\\..\\chuzhoy.txt ведёт в " +
                                                    к.путь() + "\\chuzhoy.txt"},
      {свой + "\\sluzhba", свой + "\\sluzhba — каталог, а не файл"},
      {к.путь() + "\\chuzhoy.txt", к.путь() + "\\chuzhoy.txt лежит не в " + свой},
  };
  for (const auto &с : случаи) {
    const Готово итог = удалитьСвоё(с.путь, свой);
    if (с.ошибка.empty()) {
      EXPECT_TRUE(итог) << с.путь << ": " << итог.error().Текст();
      EXPECT_FALSE(win::естьПуть(с.путь)) << с.путь;
    } else {
      ASSERT_FALSE(итог) << с.путь;
      EXPECT_EQ(итог.error().Текст(), с.ошибка);
    }
  }
  EXPECT_EQ(прочестьФайл(к.путь() + "\\chuzhoy.txt"), "чужой");
  EXPECT_EQ(прочестьФайл(свой + "\\sluzhba\\drugoy.txt"), "x");
}
