// The privileged side's directories and deletes on Wine's file system. Wine
// stores no security descriptor and names the user as the owner of every
// file: what shows here is the handling of what stands in a directory's
// place (nothing, a directory, a file, a link), the moving aside, and the
// final-path checks; the rights themselves only Windows keeps.
#include "prava_windows.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "osnova/tekst.h"
#include "pomoshchnik_katalogi.h"
#include "ssylki_linux.h"
#include "vremenno.h"
#include "win/fayly.h"
#include "win/sistema.h"

namespace {

// The P flag cuts the directory off from its parent's inheritable entries, and OICI hands these
// two full-access entries down to the files and subdirectories made inside it.
constexpr char sddl[] = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// A failed query gives INVALID_FILE_ATTRIBUTES, which has all bits set, the directory bit too.
// Without the first comparison a missing path would pass for a directory.
bool каталог(const std::string &путь) {
  const DWORD а = GetFileAttributesW(win::шир(путь).c_str());
  return а != INVALID_FILE_ATTRIBUTES && (а & FILE_ATTRIBUTE_DIRECTORY);
}

// ASSERT_TRUE returns only from this helper, so the calling test runs on after a failed write,
// though it is marked failed. Missing parent directories are made first, so callers may name
// nested paths at once.
void записать(const std::string &путь, const std::string &данные) {
  ASSERT_TRUE(win::создатьКаталоги(win::каталогПути(путь)));
  ASSERT_TRUE(win::записатьФайл(путь, данные)) << путь;
}

} // namespace

// The cases go through what may stand at the path: nothing, a directory made by an earlier call, a
// file, and a path whose parent is missing. Only the first two succeed.
TEST(КаталогСПравами, НовыйСуществующийФайлНаМесте) {
  ВременныйКаталог к;
  const std::string путь = к.путь() + "\\otvet";
  const Готово новый = каталогСПравами(путь, sddl);
  ASSERT_TRUE(новый) << новый.error().Текст();
  EXPECT_TRUE(каталог(путь));
  записать(путь + "\\f.txt", "своё");
  // The second call finds the directory and the file in it. Success alone would not tell reuse
  // from deleting and making anew, so the file is read back afterwards.
  const Готово снова = каталогСПравами(путь, sddl);
  EXPECT_TRUE(снова) << снова.error().Текст();
  EXPECT_EQ(прочестьФайл(путь + "\\f.txt"), "своё") << "an existing one keeps its content";

  // The error quotes the rejected text, and then comes the system's own message. Only the
  // beginning is compared, because the message differs between systems.
  const Готово неверныеПрава = каталогСПравами(к.путь() + "\\novyy", "D:(не SDDL");
  ASSERT_FALSE(неверныеПрава);
  EXPECT_TRUE(неверныеПрава.error().Текст().starts_with("права \"D:(не SDDL\": "))
      << неверныеПрава.error().Текст();

  записать(к.путь() + "\\fayl", "x");
  // The refusal names the full path, and the file's content is read back to show that the failed
  // call did not truncate or replace it.
  const Готово файл = каталогСПравами(к.путь() + "\\fayl", sddl);
  ASSERT_FALSE(файл);
  EXPECT_EQ(файл.error().Текст(), "на месте каталога " + к.путь() + "\\fayl лежит файл");
  EXPECT_EQ(прочестьФайл(к.путь() + "\\fayl"), "x") << "a file is never removed";

  // Neither net nor pod exists. Making net on the way would leave a directory with rights nobody
  // chose, so the call has to fail on the missing parent.
  const Готово безРодителя = каталогСПравами(к.путь() + "\\net\\pod", sddl);
  ASSERT_FALSE(безРодителя) << "parents are never made without rights";
  EXPECT_TRUE(безРодителя.error().Текст().starts_with("не удалось создать каталог "))
      << безРодителя.error().Текст();
}

// Both ways of making a protected directory are tried on a link. Either may succeed or refuse,
// depending on how the system opens links, but in both outcomes the target must keep its file, its
// place and its number of entries.
TEST(КаталогСПравами, СсылкаНаМестеНеВедётКЦели) {
  ВременныйКаталог к;
  const std::string цель = к.путь() + "\\cel", путь = к.путь() + "\\svoy";
  записать(цель + "\\a.txt", "a");
  if (!ssylki::естьLinux()) GTEST_SKIP() << "not under Wine: no Linux links";
  ASSERT_TRUE(ssylki::сделать(цель, путь));
  // This runs before каталогСПравами on the same path, so if it succeeds, the second call already
  // meets what the first one left there.
  const auto корень = свойКорень(путь, sddl);
  const Готово каталогом = каталогСПравами(путь, sddl);
  // A success is turned into an empty string, which the loop passes over. Only a refusal has its
  // wording checked, and SCOPED_TRACE says which of the two calls it came from.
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
  // The target was given one file, a.txt. A second entry would mean that something was moved or
  // created through the link.
  EXPECT_TRUE(win::содержимоеКаталога(цель).size() == 1u) << "nothing moved into the target";
  // The link is taken away while к still exists, so that the clean-up of the temporary directory
  // does not meet it.
  ssylki::убрать(путь);
}

// One root goes through its states in order: missing, owned by the user, owned by the user again,
// and replaced by a file. Each step relies on what the one before left on disk.
TEST(СвойКорень, ЧужойОтодвигаетсяИСоздаётсяНовый) {
  ВременныйКаталог к;
  const std::string корень = к.путь() + "\\ZELK";
  // On success the result is the list of paths that were moved aside, so an empty list means that
  // the root was simply created.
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
  // Where owners are kept, the root just made belongs to Administrators as its SDDL says. The next
  // call would then accept it and the moving aside below could not be seen.
  if (владелецСистемы(*кто)) GTEST_SKIP() << "this system keeps owners: " << *кто;
  // If the user's SID cannot be read, the "?" equals no real SID and the comparison fails instead
  // of passing by accident.
  EXPECT_EQ(*кто, sidУстановщика().value_or("?"));

  // One file at the top and one in a subdirectory show later that the whole tree moved, not just
  // its first level.
  записать(корень + "\\vladelec.sid", "S-1-5-21-1-2-3-1001");
  записать(корень + "\\sluzhba\\zadanie.json", "{}");
  const auto второй = свойКорень(корень, sddl);
  ASSERT_TRUE(второй) << второй.error().Текст();
  ASSERT_EQ(второй->size(), 1u);
  // The new name begins with the old path, so the moved directory stays beside the root, under the
  // same parent.
  const std::string отодвинут = второй->front();
  EXPECT_TRUE(отодвинут.starts_with(корень + "-chuzhoy-")) << отодвинут;
  EXPECT_EQ(прочестьФайл(отодвинут + "\\vladelec.sid"), "S-1-5-21-1-2-3-1001");
  EXPECT_EQ(прочестьФайл(отодвинут + "\\sluzhba\\zadanie.json"), "{}");
  EXPECT_TRUE(каталог(корень));
  EXPECT_TRUE(win::содержимоеКаталога(корень).empty()) << "made anew";

  // The root made by the second call reads as the user's too, so it is moved aside in its turn. A
  // fixed name for moved directories would collide here with the one from the second call.
  const auto третий = свойКорень(корень, sddl);
  ASSERT_TRUE(третий);
  ASSERT_EQ(третий->size(), 1u);
  EXPECT_NE(третий->front(), отодвинут) << "every one moved aside gets a name of its own";

  // The directory has to go first: a file cannot be written at a path where a directory stands.
  ASSERT_TRUE(win::удалитьДерево(корень));
  записать(корень, "no helper in this prefix");
  const auto файл = свойКорень(корень, sddl);
  ASSERT_FALSE(файл) << "a file in the root's place is refused, not moved";
  EXPECT_EQ(файл.error().Текст(), "на месте каталога " + корень + " лежит файл");
}

// Two different refusals are told apart here: a path that by its text is outside the root, and a
// path that starts inside it but whose opened file turns out to lie elsewhere.
TEST(УдалитьСвоё, ТолькоСвойФайлЧерезРучку) {
  ВременныйКаталог к;
  const std::string свой = к.путь() + "\\ZELK";
  записать(свой + "\\sluzhba\\zadanie.json", "{}");
  записать(свой + "\\sluzhba\\drugoy.txt", "x");
  записать(к.путь() + "\\chuzhoy.txt", "чужой");
  // The third case starts with the root's own path, so a comparison of text alone would let it by.
  // Resolved, sluzhba\.. is ZELK, and one more .. is the temporary directory, so it ends at
  // chuzhoy.txt outside the root.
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
  // The cases share one tree, and only the first one deletes anything. The refused ones must leave
  // their files, which is checked after the loop.
  for (const auto &с : случаи) {
    const Готово итог = удалитьСвоё(с.путь, свой);
    if (с.ошибка.empty()) {
      EXPECT_TRUE(итог) << с.путь << ": " << итог.error().Текст();
      // This holds both for the file that was deleted and for zelk.conf, which never existed:
      // success means that nothing is there afterwards.
      EXPECT_FALSE(win::естьПуть(с.путь)) << с.путь;
    } else {
      ASSERT_FALSE(итог) << с.путь;
      EXPECT_EQ(итог.error().Текст(), с.ошибка);
    }
  }
  EXPECT_EQ(прочестьФайл(к.путь() + "\\chuzhoy.txt"), "чужой");
  // The neighbour of the deleted file shows that the deletion took one name, not the directory
  // around it.
  EXPECT_EQ(прочестьФайл(свой + "\\sluzhba\\drugoy.txt"), "x");
}

// The decision is tested on ready-made records, with no files, so that links, link counts and
// owners which Wine cannot show are covered as well.
TEST(ПочемуЧужое, СсылкиИменаВладельцы) {
  // The archive bit serves only as an attribute that is neither directory nor reparse point. The
  // reparse bit is added to either kind, since a link may look like a file or like a folder.
  constexpr DWORD файл = FILE_ATTRIBUTE_ARCHIVE, папка = FILE_ATTRIBUTE_DIRECTORY,
                  ссылка = FILE_ATTRIBUTE_REPARSE_POINT;
  const struct {
    СведенияЗаписи с;
    // Empty means the entry is accepted. The name count matters for files alone: 2 or 0 is refused
    // with the count in the text, while a folder with 5 passes. An owner that could not be read is
    // refused, not taken for the system.
    std::string почему;
  } случаи[] = {
      {{файл, 1, "S-1-5-18"}, ""},
      {{файл, 1, "S-1-5-32-544"}, ""},
      {{папка, 1, "S-1-5-32-544"}, ""},
      // Unix counts a directory's subdirectories among its links.
      {{папка, 5, "S-1-5-18"}, ""},
      {{файл, 2, "S-1-5-18"}, "у файла имён: 2"},
      {{файл, 0, "S-1-5-18"}, "у файла имён: 0"},
      {{файл | ссылка, 1, "S-1-5-18"}, "ссылка"},
      {{папка | ссылка, 1, "S-1-5-32-544"}, "ссылка"},
      {{файл, 1, "S-1-5-21-1-2-3-1001"}, "владелец S-1-5-21-1-2-3-1001"},
      {{папка, 1, "S-1-5-32-545"}, "владелец S-1-5-32-545"},
      {{файл, 1, ""}, "владелец не прочитан"},
  };
  for (const auto &с : случаи)
    EXPECT_EQ(почемуЧужое(с.с), с.почему) << с.с.атрибуты << " " << с.с.имён << " " << с.с.владелец;
}

// The first component of the relative path picks the rights, and the flag picks the form: entries
// for files carry no OICI, because a file has nothing to pass on.
TEST(SddlВнутриКорня, ПоСвоемуКаталогу) {
  const std::string sid = "S-1-5-21-1-2-3-1001";
  // The component is compared whole. sluzhbaX\f begins with the same letters as sluzhba, yet gets
  // the same text as sputnik.log at the top of the root, with no entry for sid. otvet\pod takes
  // the rights of otvet although it is one level deeper.
  const struct {
    std::string путь;
    bool каталог;
    std::string sddl;
  } случаи[] = {
      {"sluzhba", true, sddlЗаданий(sid)},
      {"sluzhba\\zadanie.json", false,
       "O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1301bf;;;" + sid + ")"},
      {"svoy", true, sddlСвоего},
      {"svoy\\zelk.conf", false, "O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)"},
      {"otvet\\pod", true, sddlОтвета},
      {"sputnik.log", false, "O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)"},
      {"drugoy", true, sddlКорня},
      {"sluzhbaX\\f", false, "O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)"},
  };
  for (const auto &с : случаи) EXPECT_EQ(sddlВнутриКорня(с.путь, с.каталог, sid), с.sddl) << с.путь;
}

namespace {

// The descriptor Wine shows for an open object (it keeps only what the file
// system's mode bits hold, so it tells rights applied from rights not).
std::string праваФайла(const std::string &путь) {
  // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open directories too, so the same function reads a
  // file or a folder.
  const win::Файл ф(CreateFileW(win::шир(путь).c_str(), READ_CONTROL, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  // GetSecurityInfo allocates this block, and the caller must release it with LocalFree.
  PSECURITY_DESCRIPTOR сд = nullptr;
  if (!ф || GetSecurityInfo(ф.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            nullptr, nullptr, &сд) != ERROR_SUCCESS)
    return "?";
  win::Локальная<wchar_t> текст;
  // The text is a separate allocation from the descriptor, so the descriptor can be released right
  // after the conversion, whether that worked or not.
  const bool есть = ConvertSecurityDescriptorToStringSecurityDescriptorW(
      сд, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, текст.куда(), nullptr);
  LocalFree(сд);
  return есть ? win::узк(текст.get()) : "?";
}

// What the descriptor of a fresh file reads back as once sddl is put on it.
std::string праваПосле(const std::string &путь, const std::string &sddl) {
  записать(путь, "образец");
  // Changing the DACL needs WRITE_DAC and changing the owner needs WRITE_OWNER on the handle
  // itself.
  const win::Файл ф(CreateFileW(win::шир(путь).c_str(), READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  // "!" differs from the "?" of праваФайла, so a sample that could not be prepared never equals a
  // file that could not be read.
  if (!ф || !запереть(ф.get(), sddl)) return "!";
  return праваФайла(путь);
}

// Directory listings have no promised order, so the names are sorted before they are compared.
std::vector<std::string> имена(const std::string &каталог) {
  std::vector<std::string> и;
  for (const auto &з : win::содержимоеКаталога(каталог)) и.push_back(з.имя);
  std::sort(и.begin(), и.end());
  return и;
}

// A kept root as the helper leaves it, and an outside folder a user owns.
struct КореньСНачинкой {
  ВременныйКаталог к;
  std::string корень = к.путь() + "\\ZELK", вне = к.путь() + "\\vne", чужой = вне + "\\chuzhoy.txt";
  std::string sid = sidУстановщика().value_or("?");
  // A test adds each link it makes, and the flag chooses the matching way to remove it.
  std::vector<std::pair<std::string, bool>> ссылки; // the link, and whether to a file
  КореньСНачинкой() {
    записать(корень + "\\sputnik.log", "строки");
    записать(корень + "\\svoy\\zelk.conf", "[Interface]");
    записать(корень + "\\sluzhba\\zadanie.json", "{}");
    записать(чужой, "чужое");
    // Rights the walk never puts on, told apart by Wine, which keeps only
    // its mode bits: the one difference they show is everyone's writing.
    const std::string всемВсё = "O:" + sid + "D:P(A;;FA;;;SY)(A;;FA;;;" + sid + ")(A;;FA;;;WD)";
    // These four get rights that differ from the expected ones, so a later comparison can tell a
    // changed entry from an untouched one. The folder вне is among them because a link may lead to
    // it.
    for (const std::string &п :
         {корень + "\\sputnik.log", корень + "\\svoy\\zelk.conf", чужой, вне})
      поставить(п, всемВсё);
  }
  // The destructor's body runs before the members are destroyed, so the links are gone before к
  // is. It also runs when an ASSERT leaves the test early.
  ~КореньСНачинкой() {
    for (const auto &[с, наФайл] : ссылки) наФайл ? ssylki::убратьНаФайл(с) : ssylki::убрать(с);
  }
  // gtest's ASSERT macros contain a return and cannot stand in a constructor, hence a separate
  // void function.
  static void поставить(const std::string &путь, const std::string &sddl) {
    const win::Файл ф(CreateFileW(win::шир(путь).c_str(), READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                                  FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(ф) << путь;
    const Готово г = запереть(ф.get(), sddl);
    ASSERT_TRUE(г) << г.error().Текст();
  }
  // The SID is copied into the callback, so the callback does not depend on this object's
  // lifetime. It receives a path relative to the root, not a full one.
  ПраваВнутри права() const {
    return [s = sid](const std::string &отн, bool каталог) {
      return sddlВнутриКорня(отн, каталог, s);
    };
  }
};

} // namespace

TEST(ПрибратьВнутри, ЖёсткаяСсылкаВСторонуОстальноеПодПрава) {
  КореньСНачинкой н;
  // The new name inside the root and chuzhoy.txt outside are now one file with two names. Hard
  // links work only within one volume, which the shared temporary directory provides.
  if (!CreateHardLinkW(win::шир(н.корень + "\\vladelec.sid").c_str(), win::шир(н.чужой).c_str(),
                       nullptr))
    GTEST_SKIP() << "no hard links here: " << win::текстОшибки(GetLastError());
  const std::string чужоеБыло = праваФайла(н.чужой);
  const std::string журналДо = праваФайла(н.корень + "\\sputnik.log"),
                    конфДо = праваФайла(н.корень + "\\svoy\\zelk.conf");
  // The samples lie beside the root, not in it, so that прибратьВнутри neither reports them nor
  // changes them.
  const std::string журналНадо =
      праваПосле(н.к.путь() + "\\obrazec1", sddlВнутриКорня("sputnik.log", false, н.sid));
  const std::string конфНадо =
      праваПосле(н.к.путь() + "\\obrazec2", sddlВнутриКорня("svoy\\zelk.conf", false, н.sid));
  // If the rights read the same before and after, the equality checks at the end would pass even
  // when nothing had been applied.
  ASSERT_NE(журналДо, журналНадо) << "the rights before must read otherwise";
  ASSERT_NE(конфДо, конфНадо) << "the rights before must read otherwise";
  ASSERT_NE(чужоеБыло, журналНадо) << "the outside file's rights must read otherwise";
  // Wine names this user the owner of every file: it stands for the system here.
  const std::string я = н.sid;
  // With the default owner check everything here would count as the user's and be moved. Accepting
  // this user leaves the name count as the only reason to move anything.
  const auto итог = прибратьВнутри(н.корень, н.права(), [я](const std::string &sid) {
    return владелецСистемы(sid) || sid == я;
  });
  ASSERT_TRUE(итог) << итог.error().Текст();
  ASSERT_EQ(итог->size(), 1u);
  const Отодвинуто &о = итог->front();
  EXPECT_EQ(о.было, н.корень + "\\vladelec.sid");
  // The entry is renamed within the root and keeps its old name at the front, so a maintainer can
  // see what it was.
  EXPECT_TRUE(о.стало.starts_with(н.корень + "\\vladelec.sid-chuzhoy-")) << о.стало;
  EXPECT_EQ(о.почему, "у файла имён: 2");
  EXPECT_FALSE(win::естьПуть(н.корень + "\\vladelec.sid"));
  // The other name, and what it names, stay as they were.
  EXPECT_EQ(прочестьФайл(н.чужой), "чужое");
  // Rights belong to the file and not to a name, so putting them on through vladelec.sid would
  // have changed them for the outside file too.
  EXPECT_EQ(праваФайла(н.чужой), чужоеБыло);
  // The rest keeps its content and gets its rights anew, nested ones too.
  EXPECT_EQ(прочестьФайл(н.корень + "\\sputnik.log"), "строки");
  EXPECT_EQ(прочестьФайл(н.корень + "\\svoy\\zelk.conf"), "[Interface]");
  EXPECT_EQ(прочестьФайл(н.корень + "\\sluzhba\\zadanie.json"), "{}");
  EXPECT_EQ(праваФайла(н.корень + "\\sputnik.log"), журналНадо);
  EXPECT_EQ(праваФайла(н.корень + "\\svoy\\zelk.conf"), конфНадо);
}

// No owner check is passed, so the built-in one applies and the three top entries are refused for
// their owner.
TEST(ПрибратьВнутри, ВладелецПользовательВСторону) {
  КореньСНачинкой н;
  const win::Файл ручка(CreateFileW(win::шир(н.корень + "\\sputnik.log").c_str(), READ_CONTROL,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  const auto кто = владелец(ручка.get());
  ASSERT_TRUE(кто) << кто.error().Текст();
  if (владелецСистемы(*кто)) GTEST_SKIP() << "this system keeps owners: " << *кто;
  // Wine names the user as every file's owner: everything inside is a user's.
  const auto итог = прибратьВнутри(н.корень, н.права());
  ASSERT_TRUE(итог) << итог.error().Текст();
  std::vector<std::string> было;
  for (const auto &о : *итог) {
    // The root and the backslash after it are cut off, which turns ...\ZELK\sputnik.log into
    // sputnik.log.
    было.push_back(о.было.substr(н.корень.size() + 1));
    EXPECT_EQ(о.почему, "владелец " + *кто);
    EXPECT_TRUE(о.стало.starts_with(о.было + "-chuzhoy-")) << о.стало;
  }
  std::sort(было.begin(), было.end());
  // Only top entries are listed: a foreign directory is moved whole, so zadanie.json inside
  // sluzhba is not reported by itself.
  EXPECT_EQ(было, (std::vector<std::string>{"sluzhba", "sputnik.log", "svoy"}));
  for (const auto &и : имена(н.корень)) EXPECT_NE(и.find("-chuzhoy-"), std::string::npos) << и;
}

// A link may go aside itself or stop the whole call, but in neither case may the file or folder it
// points to change in content, rights or entries.
TEST(ПрибратьВнутри, СсылкаНаружуНеВедётКЦели) {
  const struct {
    const char *что;
    std::string имя;
    bool наКаталог;
  } случаи[] = {
      {"каталог", "sluzhba2", true},
      {"файл", "sputnik.log.prezhniy", false},
  };
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.что);
    // Each case gets a fresh root, so the link and any moved entries of the first do not show in
    // the second.
    КореньСНачинкой н;
    if (!ssylki::естьLinux()) GTEST_SKIP() << "not under Wine: no Linux links";
    const std::string ссылка = н.корень + "\\" + с.имя;
    ASSERT_TRUE(с.наКаталог ? ssylki::сделать(н.вне, ссылка)
                            : ssylki::сделатьНаФайл(н.чужой, ссылка));
    // The link is registered right after it is made, so that a later early return still removes
    // it. The flag is inverted because the list stores whether the link leads to a file.
    н.ссылки.emplace_back(ссылка, !с.наКаталог);
    const std::string чужоеБыло = праваФайла(н.чужой), внеБыло = праваФайла(н.вне);
    const std::string я = н.sid;
    // As the owner is accepted here, a refusal can only come from the link.
    const auto итог = прибратьВнутри(н.корень, н.права(), [я](const std::string &sid) {
      return владелецСистемы(sid) || sid == я;
    });
    if (итог) {
      // As on NTFS: the link itself went aside.
      EXPECT_FALSE(win::естьПуть(ссылка));
    } else {
      // As under Wine, which opens the target: nothing is acted on.
      const std::string т = итог.error().Текст();
      // Two wordings are possible: the opened object is not a link although the entry is one, or
      // its final path lies elsewhere. The second is compared only up to the place where the
      // target's path begins.
      EXPECT_TRUE(т == ссылка + " — ссылка, и она не открылась как ссылка" ||
                  т.starts_with(ссылка + " не тронут: " + ссылка + " ведёт в "))
          << т;
      EXPECT_TRUE(win::естьПуть(ссылка)) << "left where it was";
      EXPECT_TRUE(std::ranges::none_of(имена(н.корень), [](const std::string &и) {
        return и.find("-chuzhoy-") != std::string::npos;
      })) << "nothing moved aside through the link";
    }
    EXPECT_EQ(прочестьФайл(н.чужой), "чужое");
    EXPECT_EQ(праваФайла(н.чужой), чужоеБыло);
    EXPECT_EQ(праваФайла(н.вне), внеБыло);
    // The outside folder held one file from the start, so an extra name would show that something
    // was renamed through the link.
    EXPECT_EQ(имена(н.вне), std::vector<std::string>{"chuzhoy.txt"}) << "nothing moved into it";
  }
}
