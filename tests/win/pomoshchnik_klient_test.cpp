// The client's way to the helper when there is no pipe: the file channel,
// served by the stand-in of an older helper, in a ProgramData of its own.
#include "pomoshchnik_klient.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>

#include "imena.h"
#include "kanal_klient.h"
#include "osnova/tekst.h"
#include "pomoshchnik_katalogi.h"
#include "vremenno.h"
#include "win/fayly.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

using namespace std::chrono_literals;
using Часы = std::chrono::steady_clock;

// Compared with whole journal entries after their prefix is cut, so the text must match the
// client's wording byte for byte.
constexpr char строкаБезКанала[] = "помощник: канала нет — прежняя служба, задание файлом";
// CR LF, Cyrillic and a trailing blank: the copy must carry the bytes as they are.
constexpr char конфиг[] = "[Interface]\r\nPrivateKey = ключ\r\nAddress = 10.0.0.2/32\r\n ";

// A directory of that name counts as existing too. Where a directory may stand in place of the
// file, the tests use is_regular_file instead.
bool естьФайл(const std::string &путь) {
  return GetFileAttributesW(win::шир(путь).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Binary mode keeps CR LF and zero bytes as given. The parent directory must already exist: the
// stream is not checked, so a failed open goes unnoticed here.
void положить(const std::string &путь, const std::string &текст) {
  std::ofstream(std::filesystem::path(win::шир(путь)), std::ios::binary) << текст;
}

// Takes what the journal holds now and cuts the first 21 bytes of each entry, leaving the message
// to compare. An entry shorter than 21 bytes would make substr throw.
std::vector<std::string> строкиЖурнала() {
  std::vector<std::string> строки;
  for (const std::string &с : забратьОблако()) строки.push_back(с.substr(21));
  return строки;
}

// Whole seconds, rounded down. A task stamped within the same second as the reading before it
// therefore has an equal time, which is why the bounds built from this are inclusive.
std::int64_t секундыUnix() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The stand-in of the older helper, started on the test's root; ended at the
// latest with the object.
class СтарыйПомощник {
public:
  СтарыйПомощник(const std::string &корень, const std::vector<std::string> &ключи) {
    const std::string программа =
        win::соединить(win::каталогПути(win::свойПуть()), "stand-ins\\staryy-pomoshchnik.exe");
    std::wstring строка = L"\"" + win::шир(программа) + L"\" \"" + win::шир(корень) + L"\"";
    for (const std::string &к : ключи) строка += L" \"" + win::шир(к) + L"\"";
    DWORD ид = 0;
    процесс_ = запуститьСкрыто(строка, &ид);
    // A failed start leaves готов_ false and the handle empty. The test must check готов() itself,
    // as a constructor cannot stop it with ASSERT.
    if (!процесс_) return;
    // The name carries the child's process id, so it is known only after the start. CreateEventW
    // opens the event if the child made it first, and manual reset keeps a signal given before the
    // wait begins.
    const std::wstring событие = L"zelk-staryy-pomoshchnik-" + std::to_wstring(ид);
    win::Ручка готов(CreateEventW(nullptr, TRUE, FALSE, событие.c_str()));
    готов_ = готов && WaitForSingleObject(готов.get(), 20000) == WAIT_OBJECT_0;
  }
  // A zero wait that times out means the process still runs. TerminateProcess returns before the
  // process is gone, hence the second wait: otherwise the next case could start while the old one
  // still holds files.
  ~СтарыйПомощник() {
    if (процесс_ && WaitForSingleObject(процесс_.get(), 0) == WAIT_TIMEOUT) {
      TerminateProcess(процесс_.get(), 1);
      WaitForSingleObject(процесс_.get(), 5000);
    }
  }
  bool готов() const { return готов_; }
  // Empty both when the process never started and when it is still running after мс. Comparing
  // with optional(0) thus checks in one step that it ended and ended well.
  std::optional<DWORD> конец(DWORD мс) const {
    if (!процесс_ || WaitForSingleObject(процесс_.get(), мс) != WAIT_OBJECT_0) return std::nullopt;
    DWORD код = 0;
    GetExitCodeProcess(процесс_.get(), &код);
    return код;
  }

private:
  win::Ручка процесс_;
  bool готов_ = false;
};

// ProgramData of its own, with the two directories an older helper made.
class PomoshchnikFayly : public ::testing::Test {
protected:
  PomoshchnikFayly() : programData_(win::Папка::ОбщиеДанные, к_.путь()) {}
  void SetUp() override {
    for (const char *к : {"sluzhba", "otvet"})
      std::filesystem::create_directories(std::filesystem::path(win::шир(вКорне(к))));
    // Drops the entries left by earlier tests, since the tests here compare the whole journal and
    // not just search in it.
    забратьОблако();
  }
  std::string корень() const { return к_.путь() + "\\ZELK"; }
  std::string вКорне(const std::string &часть) const { return корень() + "\\" + часть; }
  // The stand-in's records, one JSON object per task it took.
  std::vector<nlohmann::json> записиСтарого() const {
    // A line that does not parse is kept as a discarded value instead of throwing, so it still
    // counts when the number of tasks is checked.
    std::vector<nlohmann::json> записи;
    std::istringstream поток(прочестьФайл(вКорне("staryy.jsonl")));
    for (std::string с; std::getline(поток, с);)
      записи.push_back(nlohmann::json::parse(с, nullptr, false));
    return записи;
  }

  // Must stay declared before programData_, which is built from its path. Destruction runs in
  // reverse, so the directory outlives the object that refers to it.
  ВременныйКаталог к_;
  ДругаяПапка programData_;
};

TEST_F(PomoshchnikFayly, ПутиВКаталогахПомощника) {
  const struct {
    std::string (*функция)();
    std::string путь;
  } случаи[] = {
      {путьЗадания, "sluzhba\\zadanie.json"},
      {путьКонфига, "sluzhba\\zelk.conf"},
      {путьОтвета, "otvet\\otvet.json"},
      {прежнийПутьОтвета, "sluzhba\\otvet.json"},
  };
  for (const auto &с : случаи) EXPECT_EQ(с.функция(), вКорне(с.путь));
}

TEST(PomoshchnikMetka, НаносекундыИНомерПроцесса) {
  // The clock is read on both sides of the call and the label's first number must fall between the
  // two readings, ends included.
  const auto до = std::chrono::system_clock::now();
  const std::string метка = новаяМетка();
  const auto после = std::chrono::system_clock::now();
  std::smatch части;
  ASSERT_TRUE(std::regex_match(метка, части, std::regex("([0-9]+)-([0-9]+)"))) << метка;
  EXPECT_EQ(части[2].str(), std::to_string(GetCurrentProcessId()));
  // Nanoseconds since 1970 are now around 1.7e18, within the 9.2e18 a signed 64-bit number holds.
  const std::int64_t нс = std::stoll(части[1].str());
  const auto вНс = [](auto t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  };
  EXPECT_GE(нс, вНс(до));
  EXPECT_LE(нс, вНс(после));
}

// One task through the entry point, the pipe missing, an older helper behind.
struct Поручение {
  // Becomes the end of the test's name, so it must be unique and made of ASCII letters, digits and
  // underscores.
  const char *имя;
  const char *действие;
  std::vector<std::string> ключи; // of the stand-in
  std::string ошибка;             // expected; empty for success
  const char *место;              // where the stand-in answers
};

// GoogleTest finds this by argument lookup and prints the case name on failure in place of the raw
// bytes of the struct.
void PrintTo(const Поручение &п, std::ostream *вывод) {
  *вывод << п.имя;
}

class PomoshchnikFaylyStaryy : public PomoshchnikFayly,
                               public ::testing::WithParamInterface<Поручение> {};

TEST_P(PomoshchnikFaylyStaryy, ЗаданиеФайломИОтвет) {
  const Поручение &п = GetParam();
  const bool поднять = std::string(п.действие) == "podnyat";
  // A stale answer in the older place must be gone before the task is set.
  положить(вКорне("sluzhba\\otvet.json"), R"({"metka":"1-1","oshibka":"","vremya":1})");
  СтарыйПомощник старый(корень(), п.ключи);
  ASSERT_TRUE(старый.готов()) << "the stand-in of the older helper did not start";

  const std::int64_t до = секундыUnix();
  const auto начало = Часы::now();
  // The root holds no zelk-sluzhba.exe here, and without a copy to read a version from, the client
  // goes on to the file channel. The configuration is passed only for "podnyat".
  const Готово итог = черезПомощника(п.действие, поднять ? osnova::Тайна(конфиг) : osnova::Тайна());
  const auto прошло = Часы::now() - начало;
  const std::int64_t после = секундыUnix();

  if (п.ошибка.empty()) {
    EXPECT_TRUE(итог) << итог.error().Текст();
  } else {
    ASSERT_FALSE(итог);
    EXPECT_EQ(итог.error().Текст(), п.ошибка);
  }
  // A failed task leaves just the first line: the error goes back to the caller and is not
  // journaled here.
  std::vector<std::string> журнал{строкаБезКанала};
  if (п.ошибка.empty()) журнал.push_back(Ф("помощник: %s выполнено", п.действие));
  EXPECT_EQ(строкиЖурнала(), журнал);
  // The answer is looked for every 300 ms: far below this once it is there.
  EXPECT_LT(прошло, 5s);

  EXPECT_EQ(старый.конец(10000), std::optional<DWORD>(0));
  const auto записи = записиСтарого();
  ASSERT_EQ(записи.size(), 1u);
  const std::string текст = записи[0].value("zadanie", "");
  // ordered_json keeps the keys as written. Plain json would sort them to deystvie, metka, vremya,
  // and the order check below would say nothing about the file.
  const auto задание = nlohmann::ordered_json::parse(текст, nullptr, false);
  ASSERT_TRUE(задание.is_object()) << текст;
  // Writing the parsed object out again gives the same bytes only if the text had no extra blanks
  // and no repeated keys.
  EXPECT_EQ(задание.dump(), текст) << "not one compact object";
  std::vector<std::string> ключи;
  for (const auto &[к, з] : задание.items()) ключи.push_back(к);
  EXPECT_EQ(ключи, (std::vector<std::string>{"deystvie", "vremya", "metka"}));
  EXPECT_EQ(задание.value("deystvie", ""), п.действие);
  const std::int64_t время = задание.value("vremya", std::int64_t{0});
  EXPECT_GE(время, до);
  EXPECT_LE(время, после);
  const std::string метка = задание.value("metka", "");
  EXPECT_TRUE(
      std::regex_match(метка, std::regex("[0-9]+-" + std::to_string(GetCurrentProcessId()))))
      << метка;
  // The old helper saw the copy of the configuration while it worked on it.
  if (поднять)
    EXPECT_EQ(записи[0]["konfig"], конфиг);
  else
    EXPECT_TRUE(записи[0]["konfig"].is_null()) << записи[0].dump();

  // The copy holds the private key, so it must be gone once the call returns, after an error from
  // the helper as well.
  EXPECT_FALSE(естьФайл(вКорне("sluzhba\\zelk.conf")));
  EXPECT_FALSE(естьФайл(вКорне("sluzhba\\otvet.json")));
  // The task stays; an answer in "otvet" is not ours to delete.
  EXPECT_TRUE(естьФайл(вКорне("sluzhba\\zadanie.json")));
  if (std::string(п.место) == "otvet") {
    const auto ответ =
        nlohmann::json::parse(прочестьФайл(вКорне("otvet\\otvet.json")), nullptr, false);
    EXPECT_EQ(ответ.value("metka", ""), метка);
  }
}

INSTANTIATE_TEST_SUITE_P(
    PomoshchnikStaryy, PomoshchnikFaylyStaryy,
    ::testing::Values(
        Поручение{"opustit_otvet", "opustit", {}, "", "otvet"},
        Поручение{"podnyat_prezhnee_mesto", "podnyat", {"--mesto", "sluzhba"}, "", "sluzhba"},
        Поручение{"oshibka_kak_est",
                  "podnyat",
                  {"--oshibka", "WireGuard не установлен"},
                  "WireGuard не установлен",
                  "otvet"},
        Поручение{"otvet_cherez_sekundu", "opustit", {"--zaderzhka", "1000"}, "", "otvet"}),
    [](const auto &info) { return std::string(info.param.имя); });

// Nothing usable arrives: the wait lasts the whole limit and says so.
TEST_F(PomoshchnikFayly, ЧужоеИБитоеЖдутДоСрока) {
  const struct {
    const char *что;
    std::vector<std::string> ключи; // of the stand-in; none: no stand-in
    const char *битый;              // put in "otvet" before the call
    const char *остаётся;           // the answer file that must stay
  } случаи[] = {
      {"malformed answer", {}, R"({"metka": )", "otvet\\otvet.json"},
      {"foreign label in otvet", {"--metka", "1-1"}, nullptr, "otvet\\otvet.json"},
      {"foreign label in sluzhba",
       {"--metka", "1-1", "--mesto", "sluzhba"},
       nullptr,
       "sluzhba\\otvet.json"},
  };
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.что);
    for (const char *ф : {"otvet\\otvet.json", "sluzhba\\otvet.json", "sluzhba\\zadanie.json"})
      DeleteFileW(win::шир(вКорне(ф)).c_str());
    if (с.битый) положить(вКорне("otvet\\otvet.json"), с.битый);
    std::optional<СтарыйПомощник> старый;
    if (!с.ключи.empty()) {
      старый.emplace(корень(), с.ключи);
      ASSERT_TRUE(старый->готов()) << "the stand-in of the older helper did not start";
    }
    const auto начало = Часы::now();
    // Called below the entry point to set a short limit. The journal lines belong to the entry
    // point, which is why the journal is expected to be empty at the end.
    const Готово итог = черезФайлыЗа("podnyat", osnova::Тайна(конфиг), 2s);
    const auto прошло = Часы::now() - начало;
    ASSERT_FALSE(итог);
    EXPECT_EQ(итог.error().Текст(), "помощник не ответил за 2s");
    // The lower bound proves that a broken or foreign answer does not end the wait early: a proper
    // one could still replace it.
    EXPECT_GE(прошло, 2s);
    EXPECT_LT(прошло, 10s);
    EXPECT_TRUE(естьФайл(вКорне(с.остаётся)));
    EXPECT_FALSE(естьФайл(вКорне("sluzhba\\zelk.conf")));
    if (старый) {
      EXPECT_EQ(старый->конец(10000), std::optional<DWORD>(0));
    }
  }
  EXPECT_TRUE(строкиЖурнала().empty());
}

TEST_F(PomoshchnikFayly, ОтветВыбираетсяПоМеткеИМесту) {
  // The near misses in the table differ from this by one character: "-4" is its beginning and
  // "-421" continues it. Only an exact match of the whole label will do.
  constexpr char метка[] = "1700000000000000000-42";
  const auto ответ = [](const char *м, const char *ошибка = "", int время = 5) {
    return nlohmann::json{{"metka", м}, {"oshibka", ошибка}, {"vremya", время}}.dump();
  };
  struct Ждём {
    std::string ошибка;
    std::int64_t время;
  };
  const struct {
    const char *что;
    // Contents of the files in "otvet" and "sluzhba"; an empty optional means the file is absent.
    std::optional<std::string> текущий, прежний;
    std::optional<Ждём> найден;
    // Looked at only in rows that put a file in the older place; in the others the value has no
    // effect.
    bool прежнийОстаётся;
  } случаи[] = {
      {"current place", ответ(метка, "нет", 7), {}, Ждём{"нет", 7}, false},
      {"older place", {}, ответ(метка, "", 9), Ждём{"", 9}, false},
      {"current first", ответ(метка, "текущий", 1), ответ(метка, "прежний", 2), Ждём{"текущий", 1},
       true},
      {"foreign current, ours older", ответ("1700000000000000000-43"), ответ(метка, "", 3),
       Ждём{"", 3}, false},
      {"malformed current, ours older", "{", ответ(метка, "", 4), Ждём{"", 4}, false},
      {"only metka", std::string(R"({"metka":"1700000000000000000-42"})"), {}, Ждём{"", 0}, false},
      {"foreign both", ответ("1-1"), ответ("1-2"), {}, true},
      {"label prefix", ответ("1700000000000000000-4"), ответ("1700000000000000000-421"), {}, true},
      {"label with a blank", ответ("1700000000000000000-42 "), {}, {}, false},
      {"label as number", std::string(R"({"metka":1700000000000000000})"), {}, {}, false},
      {"error as number",
       std::string(R"({"metka":"1700000000000000000-42","oshibka":1})"),
       {},
       {},
       false},
      {"fractional time",
       std::string(R"({"metka":"1700000000000000000-42","vremya":1.5})"),
       {},
       {},
       false},
      {"not an object", std::string(R"(["1700000000000000000-42"])"), {}, {}, false},
      {"trailing garbage", ответ(метка) + "x", {}, {}, false},
      {"malformed older", {}, std::string("{\"metka\""), {}, true},
      {"nothing", {}, {}, {}, false},
  };
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.что);
    for (const char *ф : {"otvet\\otvet.json", "sluzhba\\otvet.json"})
      DeleteFileW(win::шир(вКорне(ф)).c_str());
    if (с.текущий) положить(вКорне("otvet\\otvet.json"), *с.текущий);
    if (с.прежний) положить(вКорне("sluzhba\\otvet.json"), *с.прежний);

    const auto найден = прочитатьОтвет(метка);
    // Must stop the test on a mismatch, because the lines below dereference both optionals.
    ASSERT_EQ(найден.has_value(), с.найден.has_value());
    if (найден) {
      EXPECT_EQ(найден->метка, метка);
      EXPECT_EQ(найден->ошибка, с.найден->ошибка);
      EXPECT_EQ(найден->время, с.найден->время);
    }
    // The current place is never cleared by the client.
    if (с.текущий) {
      EXPECT_EQ(прочестьФайл(вКорне("otvet\\otvet.json")), *с.текущий);
    }
    if (с.прежний) {
      // The older file goes only when the answer was taken from it. In "current first" it carries
      // our label too, yet stays, because the current place already gave "текущий".
      EXPECT_EQ(естьФайл(вКорне("sluzhba\\otvet.json")), с.прежнийОстаётся);
    }
  }
}

TEST(PomoshchnikPokolenie, ПрежнийПоВерсииКопии) {
  // Parts compare as numbers: 7.10 is newer than 7.4, though as text it would sort before it. An
  // empty version and the unreadable "7.x" count as older, so the file channel stays open to them.
  const struct {
    const char *версия;
    bool прежний;
  } случаи[] = {
      {"", true},       {"7.3", true},   {"6.99", true}, {"7.3.9", true}, {"7.4", false},
      {"7.4.0", false}, {"7.10", false}, {"8", false},   {"7.x", true},
  };
  for (const auto &с : случаи) EXPECT_EQ(помощникПрежний(с.версия), с.прежний) << с.версия;
}

// The pipe missing: the service copy's version decides whether an older
// helper may be reading task files.
TEST_F(PomoshchnikFayly, ФайлыТолькоДляПрежнего) {
  const struct {
    const char *версия; // in the service copy; nullptr: no copy
    bool файлами;
  } случаи[] = {{"7.4", false}, {"7.6", false}, {"7.3", true}, {nullptr, true}};
  // The refusing rows must come first. A served task leaves zadanie.json behind, and a refusing
  // row after it would fail the check that no task file exists.
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.версия ? с.версия : "no copy");
    // The fake copy is built from std::string pieces because a plain literal would end at its
    // first zero byte. The zeros after the version separate it from whatever follows.
    const std::string копия = вКорне("zelk-sluzhba.exe");
    DeleteFileW(win::шир(копия).c_str());
    // The version lies in the program's data as a marked block.
    if (с.версия)
      положить(копия, std::string("MZ") + std::string(2, '\0') + "ZELK-VERSIYA:" + с.версия +
                          std::string(20, '\0'));
    std::optional<СтарыйПомощник> старый;
    if (с.файлами) {
      старый.emplace(корень(), std::vector<std::string>{});
      ASSERT_TRUE(старый->готов()) << "the stand-in of the older helper did not start";
    }
    const auto начало = Часы::now();
    const Готово итог = черезПомощника("podnyat", osnova::Тайна(конфиг));
    const auto прошло = Часы::now() - начало;
    if (с.файлами) {
      EXPECT_TRUE(итог) << итог.error().Текст();
      EXPECT_EQ(строкиЖурнала(),
                (std::vector<std::string>{строкаБезКанала, "помощник: podnyat выполнено"}));
      EXPECT_EQ(старый->конец(10000), std::optional<DWORD>(0));
      continue;
    }
    ASSERT_FALSE(итог);
    EXPECT_EQ(итог.error().Текст(), "помощник недоступен: его канал не открыт");
    EXPECT_TRUE(итог.error().Есть(каналаНет));
    // Far less than a wait for an answer would take: the refusal comes from the version alone.
    EXPECT_LT(прошло, 2s);
    EXPECT_FALSE(естьФайл(путьЗадания()));
    EXPECT_FALSE(естьФайл(путьКонфига()));
    EXPECT_EQ(строкиЖурнала(),
              std::vector<std::string>{
                  Ф("помощник: канала нет, а служба версии %s файлов не читает", с.версия)});
  }
}

// A file that cannot be written: a directory in its place, or no "sluzhba".
TEST_F(PomoshchnikFayly, ФайлНеЗаписан) {
  const struct {
    const char *действие;
    const char *каталогВместо; // nullptr: "sluzhba" itself is missing
    const char *начало;
    bool заданиеЕсть;
  } случаи[] = {
      {"podnyat", "zelk.conf", "помощник не принял настройку: ", false},
      {"podnyat", "zadanie.json", "помощник недоступен: ", true},
      {"opustit", nullptr, "помощник недоступен: ", false},
  };
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.каталогВместо ? с.каталогВместо : "no sluzhba");
    const std::filesystem::path служба(win::шир(вКорне("sluzhba")));
    // The whole directory is rebuilt for each row, or the directory blocking one file would still
    // be there in the next row.
    ASSERT_TRUE(win::удалитьДерево(win::узк(служба.wstring())));
    // Creates "sluzhba" along with the blocking directory inside it. With nullptr neither is made,
    // so the task file has no parent to be written in.
    if (с.каталогВместо) std::filesystem::create_directories(служба / win::шир(с.каталогВместо));
    const bool поднять = std::string(с.действие) == "podnyat";

    const Готово итог =
        черезФайлыЗа(с.действие, поднять ? osnova::Тайна(конфиг) : osnova::Тайна(), 2s);
    ASSERT_FALSE(итог);
    // Only the beginning is compared, as the rest of the text depends on the system's error.
    EXPECT_TRUE(osnova::НачинаетсяС(итог.error().Текст(), с.начало)) << итог.error().Текст();
    // Checked with ASSERT because the next line goes through this pointer. The cause must carry
    // the system code, not just its text.
    ASSERT_NE(итог.error().Причина(), nullptr);
    EXPECT_NE(итог.error().Причина()->Данные<win::КодСистемы>(), nullptr);
    EXPECT_EQ(std::filesystem::is_directory(служба / L"zadanie.json"), с.заданиеЕсть);
    // In the first row this shows that a refused configuration also means no task: the helper is
    // not told to raise a tunnel without its file.
    EXPECT_FALSE(std::filesystem::is_regular_file(служба / L"zadanie.json"));
    EXPECT_FALSE(std::filesystem::is_regular_file(служба / L"zelk.conf"));
  }
}

// A pipe of the helper's name that answers badly ends the call with the
// pipe's error: an older helper is not asked.
TEST_F(PomoshchnikFayly, ЕстьКаналФайлыНеТрогаются) {
  // The pipe exists and can be opened, but nobody in the test reads from it or replies. That makes
  // it a failing channel, as opposed to a missing one.
  win::Файл труба(CreateNamedPipeW(имяКанала, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                   4096, 4096, 0, nullptr));
  ASSERT_TRUE(труба);
  const Готово итог = черезПомощника("opustit", {});
  ASSERT_FALSE(итог);
  // The каналаНет mark is kept for a missing pipe, so callers can tell the two failures apart.
  EXPECT_FALSE(итог.error().Есть(каналаНет)) << итог.error().Текст();
  EXPECT_FALSE(естьФайл(путьЗадания()));
  // Other journal lines are allowed here; what must not appear is the one announcing the move to
  // files.
  for (const std::string &с : строкиЖурнала()) EXPECT_NE(с, строкаБезКанала);
}

} // namespace
