// Protected files: what the privileged side reads and holds, on Wine's file
// system (Wine neither stores nor enforces DACLs: only the calls' handling of
// SDDL texts and results shows here).
#include "prava_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "vremenno.h"
#include "win/sistema.h"

namespace {

// The stream is a temporary and closes at the end of its statement, so the data is on disk before
// the test opens the file. An existing file is truncated, which lets a test reuse one path, and
// binary mode keeps the bytes as given.
void записать(const std::string &путь, const std::string &данные) {
  std::filesystem::create_directories(std::filesystem::path(win::шир(win::каталогПути(путь))));
  std::ofstream(std::filesystem::path(win::шир(путь)), std::ios::binary) << данные;
}

} // namespace

// A read is accepted by where the opened file really lies and is cut at a byte limit. The table
// covers both sides of the limit, a nested file, a path that climbs out and a neighbour with a
// similar name.
TEST(ПрочитатьСвоё, ТолькоИзСвоегоКаталога) {
  ВременныйКаталог к;
  const std::string свой = к.путь() + "\\ZELK";
  std::string данные;
  // The letters change from byte to byte, so a result cut at the wrong end or shifted by a few
  // bytes does not compare equal.
  for (int i = 0; i < 300; ++i) данные += static_cast<char>('a' + i % 26);
  записать(свой + "\\owner.txt", данные);
  записать(свой + "\\glubzhe\\f.txt", "вложенный");
  // ZELKX begins with the same text as ZELK, so a check for the prefix without the separator after
  // it would take this file for one of ours.
  записать(к.путь() + "\\ZELKX\\owner.txt", "сосед");
  записать(к.путь() + "\\chuzhoy.txt", "чужой");

  const struct {
    std::string путь;
    // The most bytes to return. A longer file is cut and is no error: 300 bytes with a limit of
    // 256 give the first 256, and with 1000 all 300.
    std::size_t предел;
    std::string данные, ошибка;
  } случаи[] = {
      {свой + "\\owner.txt", 256, данные.substr(0, 256), ""},
      {свой + "\\owner.txt", 1000, данные, ""},
      {свой + "\\glubzhe\\f.txt", 100, "вложенный", ""},
      {свой + "\\..\\chuzhoy.txt", 100, "",
       "файл лежит не там, где ждали: " + к.путь() + "\\chuzhoy.txt"},
      {к.путь() + "\\ZELKX\\owner.txt", 100, "",
       "файл лежит не там, где ждали: " + к.путь() + "\\ZELKX\\owner.txt"},
  };
  for (const auto &с : случаи) {
    const auto итог = прочитатьСвоё(с.путь, свой, с.предел);
    if (с.ошибка.empty()) {
      ASSERT_TRUE(итог) << с.путь << ": " << итог.error().Текст();
      EXPECT_EQ(*итог, с.данные) << с.путь;
    } else {
      ASSERT_FALSE(итог) << с.путь;
      EXPECT_EQ(итог.error().Текст(), с.ошибка);
    }
  }
  EXPECT_FALSE(прочитатьСвоё(свой + "\\net.txt", свой, 10)) << "a missing file is an error";
  // The parent is passed as the allowed directory, so the place is right and the refusal comes
  // from the path being a directory.
  EXPECT_FALSE(прочитатьСвоё(свой, к.путь(), 10)) << "a directory is no file of ours";
}

TEST(ПрочитатьСвоё, СсылкаНеЧитается) {
  ВременныйКаталог к;
  const std::string свой = к.путь() + "\\ZELK";
  записать(свой + "\\nastoyashchiy.txt", "данные");
  const std::string ссылка = свой + "\\owner.txt";
  // A system may refuse to make links, for example for want of a privilege, and then the test is
  // skipped, not failed.
  if (!CreateSymbolicLinkW(win::шир(ссылка).c_str(), win::шир(свой + "\\nastoyashchiy.txt").c_str(),
                           0))
    GTEST_SKIP() << "this Wine makes no symbolic links: " << win::текстОшибки(GetLastError());
  // Without a visible reparse point the refusal below would have nothing to react to. The plain
  // file is checked next, so that an answer of true for everything does not pass.
  if (!этоСсылка(ссылка)) GTEST_SKIP() << "this Wine shows its link as no reparse point";
  EXPECT_FALSE(этоСсылка(свой + "\\nastoyashchiy.txt"));
  const auto итог = прочитатьСвоё(ссылка, свой, 100);
  ASSERT_FALSE(итог) << "a link is refused even when it points inside";
  EXPECT_EQ(итог.error().Текст(), "файл — ссылка");
}

TEST(ЭтоСсылка, НетФайлаНеСсылка) {
  ВременныйКаталог к;
  EXPECT_FALSE(этоСсылка(к.путь() + "\\net"));
  EXPECT_FALSE(этоСсылка(к.путь()));
  // The bytes FF FE are not valid UTF-8, so this path cannot be turned into a proper Windows name.
  // It counts as a link, so a caller that refuses links refuses it too.
  EXPECT_TRUE(этоСсылка(std::string("C:\\\xff\xfe")));
}

// The lock is a handle whose sharing mode leaves others only reading. It holds as long as замок
// lives, which is why the block around it ends before the final deletion.
TEST(ЗапертьНаЧтение, ДругиеТолькоЧитают) {
  ВременныйКаталог к;
  const std::string путь = к.путь() + "\\wireguard.msi";
  записать(путь, "пакет");
  {
    auto замок = запертьНаЧтение(путь);
    ASSERT_TRUE(замок) << замок.error().Текст();
    const std::wstring ш = win::шир(путь);
    // This handle itself allows others to read and write, so the failure comes from what the held
    // one permits. Deleting and renaming need shared deletion, which is withheld as well.
    win::Файл запись(CreateFileW(ш.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(запись) << "nobody writes while it is held";
    EXPECT_FALSE(DeleteFileW(ш.c_str())) << "nor deletes it";
    EXPECT_FALSE(MoveFileW(ш.c_str(), (ш + L".2").c_str())) << "nor renames it";
    // If hashing failed, value_or would give an empty string, which does not equal the digest.
    EXPECT_EQ(отпечатокФайла(путь).value_or(""),
              "9b857c5db3a903d37f303011cdb583e8da4c9c4b3b105a51767a4335b268ee89")
        << "readers still read";
  }
  // The deletion that failed inside the block now works, which shows the release. It also removes
  // the file for the next check.
  EXPECT_TRUE(DeleteFileW(win::шир(путь).c_str())) << "released at the end";
  EXPECT_FALSE(запертьНаЧтение(путь)) << "a missing file is an error";
}

TEST(ОтпечатокФайла, SHA256) {
  ВременныйКаталог к;
  // The lengths cover an empty file, a short one and two that need several reads. 3 * 1048576 + 5
  // is 3145733 bytes, so a tail of 5 bytes is left after three full megabytes and must not be
  // lost.
  const struct {
    std::string данные, отпечаток;
  } случаи[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // Longer than one read of the file.
      {std::string(200000, 'a'),
       "2287d207f24a941ff3b56c04c8a25ad56b63e3023207b3bb5b4ac0c9869d74be"},
      // Longer than the megabyte the digest takes at a time.
      {std::string(3 * (1 << 20) + 5, 'a'),
       "aff2c7498aae939dfb2fb1dc6c0c83fa3708b069428e51338801af7f5dc2bf0f"},
  };
  for (const auto &с : случаи) {
    // One path serves all cases, since each write replaces the content of the one before.
    const std::string путь = к.путь() + "\\f";
    записать(путь, с.данные);
    const auto итог = отпечатокФайла(путь);
    ASSERT_TRUE(итог) << итог.error().Текст();
    EXPECT_EQ(*итог, с.отпечаток) << с.данные.size();
  }
  EXPECT_FALSE(отпечатокФайла(к.путь() + "\\net"));

  // An update renames the program while another run hashes it: a file held
  // open for renaming can be hashed (the same sharing lets the rename through
  // while it is hashed).
  const std::string путь = к.путь() + "\\zelk-tray.exe";
  записать(путь, "abc");
  {
    // Windows checks sharing both ways: this handle already has DELETE access, so отпечатокФайла
    // can open the file only if its own open shares deletion too. Its success is therefore the
    // proof.
    const win::Файл переименование(CreateFileW(
        win::шир(путь).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(переименование) << win::системная().Текст();
    const auto итог = отпечатокФайла(путь);
    EXPECT_TRUE(итог) << итог.error().Текст();
  }
}

// The failures are taken in turn: text that does not parse, text that parses but has no DACL, and
// a handle without the rights to change anything.
TEST(Запереть, ТекстПравИОтветСистемы) {
  ВременныйКаталог к;
  const auto sid = sidУстановщика();
  ASSERT_TRUE(sid) << sid.error().Текст();
  EXPECT_TRUE(sid->starts_with("S-1-5-")) << *sid;
  // The flag for backup semantics is needed to open a directory, and WRITE_DAC and WRITE_OWNER are
  // needed to change both parts of its descriptor.
  const win::Файл каталог(CreateFileW(win::шир(к.путь()).c_str(),
                                      READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  ASSERT_TRUE(каталог);

  const auto неверный = запереть(каталог.get(), "D:(это не SDDL");
  ASSERT_FALSE(неверный);
  EXPECT_TRUE(неверный.error().Текст().starts_with("права \"D:(это не SDDL\": "))
      << неверный.error().Текст();

  // This is valid SDDL with an owner and no DACL. It must be refused, because an object given a
  // null DACL is open to everyone.
  const auto безDacl = запереть(каталог.get(), "O:" + *sid);
  ASSERT_FALSE(безDacl);
  // The error carries the system code as typed data. The pointer is null when there is none, so it
  // is checked before it is read.
  const auto *код = безDacl.error().Данные<win::КодСистемы>();
  ASSERT_NE(код, nullptr);
  EXPECT_EQ(код->код, static_cast<DWORD>(ERROR_OBJECT_NOT_FOUND));

  // The current user stays in the list with full access, so the new rights do not shut the test
  // out of its own temporary directory.
  const auto годный =
      запереть(каталог.get(), "O:" + *sid + "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;" + *sid + ")");
  EXPECT_TRUE(годный) << годный.error().Текст();
  // FILE_READ_ATTRIBUTES opens the directory but does not allow changing its security, so the SDDL
  // is fine and only the system call can fail.
  const win::Файл безПрав(CreateFileW(win::шир(к.путь()).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  ASSERT_TRUE(безПрав);
  EXPECT_FALSE(запереть(безПрав.get(), "O:" + *sid + "D:P(A;;FA;;;SY)"))
      << "the system's refusal comes back";
}

// SIDs are compared whole: the long service SID ending in 464 is accepted, and the one ending in
// 465 is not. An empty string, as from an owner that was not read, is refused.
TEST(ВладелецСистемы, ТолькоСистемаАдминистраторыTrustedInstaller) {
  const struct {
    const char *sid;
    bool свой;
  } случаи[] = {
      {"S-1-5-18", true},
      {"S-1-5-32-544", true},
      {"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", true},
      {"S-1-5-32-545", false}, // Users
      {"S-1-5-21-1-2-3-1001", false},
      {"S-1-5-19", false}, // LocalService
      {"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478465", false},
      {"", false},
  };
  for (const auto &с : случаи) EXPECT_EQ(владелецСистемы(с.sid), с.свой) << с.sid;
}
