/*
 * Tests a journal whose lines go two ways: to a file under ProgramData, stamped with local time,
 * and to a buffer in memory that слитьСпутник empties into JSON bodies for a callback. The file is
 * written only if its root directory exists; the buffer takes the line regardless. The buffer
 * outlives a single test, so the fixture drains it first and points ProgramData at a temporary
 * directory. Most checks drain the buffer through one helper that splits the bodies back into
 * lines, which lets batches, order and content be compared with what was written.
 */
#include "sputnik.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <optional>
#include <thread>

#include "operacii.h"
#include "pomoshchnik_katalogi.h"
#include "vremenno.h"
#include "win/sistema.h"

// (ASCII parts in the suite names: a Cyrillic --gtest_filter does not survive Wine.)
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using json = nlohmann::json;

// Empty parts are kept, so n separators give n + 1 parts: "a\r\n" split by "\r\n" gives "a" and
// "". The separator must not be empty, or the search would not advance.
std::vector<std::string> разбить(const std::string &текст, const std::string &разделитель) {
  std::vector<std::string> части;
  size_t начало = 0;
  for (size_t p; (p = текст.find(разделитель, начало)) != std::string::npos;) {
    части.push_back(текст.substr(начало, p - начало));
    начало = p + разделитель.size();
  }
  части.push_back(текст.substr(начало));
  return части;
}

// What one upload hands over: the lines of each body, in order.
std::vector<std::vector<std::string>> выгрузить(std::vector<json> *тела = nullptr) {
  std::vector<std::vector<std::string>> пакеты;
  слитьСпутник([&](const json &тело) {
    if (тела) тела->push_back(тело);
    пакеты.push_back(разбить(тело.at("detail").get<std::string>(), "\n"));
  });
  return пакеты;
}

// Joins the batches in order, for checks where the borders between them do not matter.
std::vector<std::string> подряд(const std::vector<std::vector<std::string>> &пакеты) {
  std::vector<std::string> все;
  for (const auto &п : пакеты) все.insert(все.end(), п.begin(), п.end());
  return все;
}

// The same 19-character form as the journal's stamp. Its fields are zero-padded and run from year
// to second, so comparing two such strings as text compares the times.
std::string местноеВремяСейчас() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return Ф("%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
           t.wSecond);
}

bool есть(const std::string &путь) {
  // The wide string keeps Cyrillic paths out of the ANSI code page, which a narrow fs::path would
  // use on Windows.
  return fs::exists(fs::path(win::шир(путь)));
}

void записать(const std::string &путь, const std::string &содержимое) {
  // Binary mode keeps byte counts and CR LF as given. The temporary stream closes at the end of
  // the statement, so the file is complete before the journal looks at it.
  std::ofstream(fs::path(win::шир(путь)), std::ios::binary) << содержимое;
}

// ProgramData points at a fresh directory with no "ZELK" in it; the upload
// buffer starts empty.
class ЖурналSputnik : public ::testing::Test {
protected:
  void SetUp() override { выгрузить(); }
  std::string корень() const { return данные.путь() + "\\ZELK"; }
  void создатьКорень() const { fs::create_directories(fs::path(win::шир(корень()))); }

  ВременныйКаталог данные;
  ДругаяПапка programData{win::Папка::ОбщиеДанные, данные.путь()};
};

TEST(КаталогиSputnik, ПутиПодProgramData) {
  struct {
    std::string programData;
    // A plain function pointer lets one table cover several path functions. A trailing backslash
    // must not be doubled, and an empty folder falls back to C:\ProgramData.
    std::string (*путь)();
    std::string ждём;
  } случаи[] = {
      {"D:\\Общие", путьЖурналаСпутника, "D:\\Общие\\ZELK\\sputnik.log"},
      {"D:\\Общие\\", путьЖурналаСпутника, "D:\\Общие\\ZELK\\sputnik.log"},
      {"", путьЖурналаСпутника, "C:\\ProgramData\\ZELK\\sputnik.log"},
      {"", корневойКаталог, "C:\\ProgramData\\ZELK"},
      {"D:\\Общие", каталогПомощника, "D:\\Общие\\ZELK\\sluzhba"},
      {"D:\\Общие", каталогОтвета, "D:\\Общие\\ZELK\\otvet"},
      {"D:\\Общие", каталогСвоего, "D:\\Общие\\ZELK\\svoy"},
  };
  for (const auto &с : случаи) {
    ДругаяПапка п(win::Папка::ОбщиеДанные, с.programData);
    EXPECT_EQ(с.путь(), с.ждём) << с.programData;
  }
}

TEST(КаталогиSputnik, ПраваНаЗаданияДляУстановившего) {
  // The owner is Administrators, and P cuts off inherited entries. OICI hands the three entries
  // down to files and subdirectories; SYSTEM and Administrators get full access, the installing
  // user a narrower mask.
  EXPECT_EQ(sddlЗаданий("S-1-5-21-7-8-9-1001"),
            "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;S-1-5-21-7-8-9-1001)");
}

TEST(ЖурналSputnikСтрока, ВремяДатаИСообщение) {
  struct {
    // Local time is passed in ready-made, so the expected text does not depend on the time zone of
    // the machine. An empty message still leaves the blank after the stamp.
    local_seconds момент;
    std::string сообщение, ждём;
  } случаи[] = {
      {local_days{2026y / 1 / 2} + 23h + 5min + 9s, "x", "2026-01-02 23:05:09 x"},
      {local_days{2026y / 7 / 4} + 12h, "полдень", "2026-07-04 12:00:00 полдень"},
      {local_days{2027y / 12 / 31}, "служба запущена: версия 7.4",
       "2027-12-31 00:00:00 служба запущена: версия 7.4"},
      {local_days{2028y / 2 / 29} + 9h + 59min + 59s, "", "2028-02-29 09:59:59 "},
  };
  for (const auto &с : случаи) EXPECT_EQ(строкаСпутника(с.момент, с.сообщение), с.ждём);
}

// The journal must not create the root directory itself, yet the line has to survive for the
// upload.
TEST_F(ЖурналSputnik, БезКорняФайлаНетНоСтрокаВБуфере) {
  журналСпутника("каталоги службы: %s", "нет");
  EXPECT_FALSE(есть(корень()));
  const auto строки = подряд(выгрузить());
  ASSERT_EQ(строки.size(), 1u);
  EXPECT_TRUE(osnova::КончаетсяНа(строки[0], " каталоги службы: нет")) << строки[0];
}

TEST_F(ЖурналSputnik, СтрокиСМестнымВременемИCRLF) {
  создатьКорень();
  // Taken before and after the writes, these two bracket the stamps without a fake clock.
  const std::string до = местноеВремяСейчас();
  журналСпутника("служба запущена: версия %s", версия());
  журналСпутника("второй: %d", 2);
  const std::string после = местноеВремяСейчас();

  const std::string текст = прочестьФайл(путьЖурналаСпутника());
  ASSERT_TRUE(osnova::КончаетсяНа(текст, "\r\n")) << текст;
  // The final CR LF is cut off first; otherwise the split would add an empty last part.
  const auto строки = разбить(текст.substr(0, текст.size() - 2), "\r\n");
  const std::string сообщения[] = {"служба запущена: версия 7.4", "второй: 2"};
  // Fatal, because the loop below indexes сообщения by the number of lines found.
  ASSERT_EQ(строки.size(), std::size(сообщения)) << текст;
  for (size_t i = 0; i < строки.size(); ++i) {
    const std::string &с = строки[i];
    EXPECT_EQ(с.find('\n'), std::string::npos) << с;
    ASSERT_GT(с.size(), 20u) << с;
    EXPECT_EQ(с.substr(19), " " + сообщения[i]);
    const std::string время = с.substr(0, 19);
    // Both bounds are inclusive, since all of this can happen within one second.
    EXPECT_LE(до, время);
    EXPECT_LE(время, после);
  }
  // The upload gets the same lines, without CR LF.
  EXPECT_EQ(подряд(выгрузить()), строки);
}

TEST_F(ЖурналSputnik, ПоворотБольше1МиБ) {
  создатьКорень();
  const std::string путь = путьЖурналаСпутника(), прежний = путь + ".prezhniy";
  const std::string старое = "старое поколение\r\n";
  struct {
    // The size is checked before the line is added: a journal of exactly 1'048'576 bytes is kept
    // and grows past the limit, one byte more and it is moved aside first.
    std::optional<size_t> размер; // of the journal before the line; none: no file
    bool прежнийБыл;
    bool повёрнут;
  } случаи[] = {
      {std::nullopt, false, false}, {10, true, false},       {1'048'576, false, false},
      {1'048'577, false, true},     {1'048'577, true, true},
  };
  for (const auto &с : случаи) {
    SCOPED_TRACE(Ф("размер=%d прежний=%v", с.размер.value_or(0), с.прежнийБыл));
    // Removing a file that is not there is no error, so the first round needs no special case.
    fs::remove(fs::path(win::шир(путь)));
    fs::remove(fs::path(win::шир(прежний)));
    const std::string было = с.размер ? std::string(*с.размер, 'a') : "";
    if (с.размер) записать(путь, было);
    if (с.прежнийБыл) записать(прежний, старое);

    журналСпутника("после поворота");
    const std::string новое = прочестьФайл(путь);
    const std::string строка = " после поворота\r\n";
    if (с.повёрнут) {
      // After a rotation the new file holds just the 19-character stamp and the message. The old
      // content becomes the previous generation, replacing an earlier one if there was one.
      EXPECT_EQ(новое.size(), 19 + строка.size()) << новое.substr(0, 100);
      EXPECT_TRUE(прочестьФайл(прежний) == было) << прочестьФайл(прежний).size();
    } else {
      EXPECT_EQ(новое.size(), было.size() + 19 + строка.size());
      // Compared inside EXPECT_TRUE, so a failure does not print a megabyte of text.
      EXPECT_TRUE(новое.compare(0, было.size(), было) == 0);
      if (с.прежнийБыл)
        EXPECT_EQ(прочестьФайл(прежний), старое);
      else
        EXPECT_FALSE(есть(прежний));
    }
    EXPECT_TRUE(osnova::КончаетсяНа(новое, строка));
  }
}

TEST_F(ЖурналSputnik, ВБуфереНовейшие400) {
  // The root directory is not created here, so these lines go to the buffer alone.
  for (int i = 1; i <= 450; ++i) журналСпутника("строка %d", i);
  const auto строки = подряд(выгрузить());
  ASSERT_EQ(строки.size(), 400u);
  for (size_t k = 0; k < строки.size(); ++k)
    ASSERT_TRUE(osnova::КончаетсяНа(строки[k], Ф(" строка %d", 51 + k))) << строки[k];
  // The upload took everything: the next one has nothing to send.
  EXPECT_TRUE(выгрузить().empty());
}

TEST_F(ЖурналSputnik, ПакетыДо3500Байт) {
  struct {
    // A line costs its length plus one for the newline. 3499 and 1 make 3500 + 2 = 3502, hence two
    // batches. A line over the limit is neither cut nor dropped: it travels alone, and its
    // neighbours go before and after it.
    std::vector<size_t> длины;
    std::vector<size_t> вПакетах;
  } случаи[] = {
      {{1000, 1000, 1000, 1000}, {3, 1}}, // 3003 bytes, a fourth would make 4004
      {{3499}, {1}},                      // exactly 3500 with its newline
      {{3499, 1}, {1, 1}},
      {{5000}, {1}},
      {{10, 5000, 10}, {1, 1, 1}},
      {{}, {}},
  };
  for (const auto &с : случаи) {
    std::vector<std::string> строки;
    // A different letter for each line makes a swap or a mix-up visible.
    for (size_t i = 0; i < с.длины.size(); ++i)
      строки.emplace_back(с.длины[i], static_cast<char>('a' + i));
    for (const auto &строка : строки) вОблакоСпутника(строка);
    const auto пакеты = выгрузить();
    std::vector<size_t> размеры;
    for (const auto &п : пакеты) размеры.push_back(п.size());
    EXPECT_EQ(размеры, с.вПакетах) << с.длины.size();
    EXPECT_EQ(подряд(пакеты), строки);
  }
}

TEST_F(ЖурналSputnik, ТелоПакета) {
  вОблакоСпутника("первая");
  вОблакоСпутника("вторая");
  std::vector<json> тела;
  выгрузить(&тела);
  ASSERT_EQ(тела.size(), 1u);
  // The whole object is compared, so an extra or missing field fails too. The newline stands
  // between the lines and not after the last.
  const json ждём = {{"level", "debug"},           {"event", "sputniklog"},
                     {"detail", "первая\nвторая"}, {"version", "7.4-windows"},
                     {"device", имяКомпьютера()},  {"platform", "windows"}};
  EXPECT_EQ(тела[0], ждём) << тела[0].dump();
}

// The listener and the handler write at the same time; each keeps its lines
// whole. A lost line shows only when two writes meet, hence several rounds.
TEST_F(ЖурналSputnik, ПисателиВПотокахНеТеряютСтрок) {
  создатьКорень();
  const std::string путь = путьЖурналаСпутника();
  constexpr int раундов = 5, потоков = 4, строк = 150;
  // The long tail ends every line, so a write cut into by another thread leaves a line with a
  // wrong ending.
  const std::string хвост(300, 'z');
  for (int р = 0; р < раундов; ++р) {
    // A round writes 600 lines of about 340 bytes, some 200 KB. Starting afresh keeps the line
    // count right and the file far from rotation.
    fs::remove(fs::path(win::шир(путь)));
    std::latch старт(потоков);
    std::vector<std::thread> писатели;
    for (int п = 0; п < потоков; ++п)
      писатели.emplace_back([&, п] {
        // The latch holds the threads until all four have started, which makes their writes more
        // likely to meet.
        старт.arrive_and_wait();
        for (int i = 0; i < строк; ++i) журналСпутника("поток %d n=%d %s", п, i, хвост);
      });
    for (auto &п : писатели) п.join();
    const auto строки = разбить(прочестьФайл(путь), "\r\n");
    // 4 × 150 lines give 601 parts, the last one being the empty text after the final CR LF.
    ASSERT_EQ(строки.size(), потоков * строк + 1u) << "раунд " << р;
    EXPECT_EQ(строки.back(), "");
    for (size_t i = 0; i + 1 < строки.size(); ++i)
      ASSERT_TRUE(osnova::КончаетсяНа(строки[i], " " + хвост) &&
                  строки[i].find('\n') == std::string::npos)
          << i << ": " << строки[i].substr(0, 60);
  }
}

} // namespace
