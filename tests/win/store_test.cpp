// The state file and the sealed secrets, against a state directory of each
// test's own (APPDATA points into a fresh temporary directory).
#include <windows.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "klient-imya.h"
#include "nastroyki.h"
#include "store.h"
#include "store_windows.h"
#include "win/ruchka.h"
#include "win/sistema.h"

namespace {

// Deletes the contents first, because RemoveDirectoryW takes only an empty directory. Errors are
// ignored, so calling it for a directory that does not exist is fine, and SetUp does just that.
void удалитьДерево(const std::wstring &каталог) {
  WIN32_FIND_DATAW с;
  win::Поиск поиск(FindFirstFileW((каталог + L"\\*").c_str(), &с));
  if (поиск) {
    do {
      const std::wstring имя = с.cFileName;
      // Following these two entries would recurse into the same directory without end, or climb
      // into its parent.
      if (имя == L"." || имя == L"..") continue;
      const std::wstring полное = каталог + L"\\" + имя;
      if (с.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        удалитьДерево(полное);
      else
        DeleteFileW(полное.c_str());
    } while (FindNextFileW(поиск.get(), &с));
  }
  // The search handle keeps the directory in use, so it is closed before the removal.
  поиск.сбросить();
  RemoveDirectoryW(каталог.c_str());
}

// No value means the file could not be opened; an existing empty file gives an empty string. Tests
// use the difference to prove that nothing was saved.
std::optional<std::string> прочитатьФайл(const std::string &путь) {
  // Sharing everything, delete included, keeps this check from getting in the way of other handles
  // to the file.
  win::Файл ф(CreateFileW(win::шир(путь).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, 0, nullptr));
  if (!ф) return std::nullopt;
  std::string байты;
  char буфер[4096];
  DWORD n = 0;
  while (ReadFile(ф.get(), буфер, sizeof буфер, &n, nullptr) && n > 0) байты.append(буфер, n);
  return байты;
}

// Replaces any earlier content. The assertions end only this function, so a caller goes on after a
// failure here.
void записатьФайл(const std::string &путь, std::string_view байты) {
  win::Файл ф(
      CreateFileW(win::шир(путь).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(ф) << путь;
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(ф.get(), байты.data(), static_cast<DWORD>(байты.size()), &n, nullptr));
  ASSERT_EQ(n, байты.size());
}

// Sets the modification time to the given age.
void состарить(const std::string &путь, std::chrono::minutes возраст) {
  // The right to write attributes is enough to change times; the content is not opened for
  // writing.
  win::Файл ф(CreateFileW(win::шир(путь).c_str(), FILE_WRITE_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(ф) << путь;
  FILETIME сейчас;
  GetSystemTimeAsFileTime(&сейчас);
  ULARGE_INTEGER t;
  t.LowPart = сейчас.dwLowDateTime;
  t.HighPart = сейчас.dwHighDateTime;
  // FILETIME counts steps of 100 ns, ten million a second: 61 minutes are 3660 s, or
  // 36'600'000'000 steps.
  t.QuadPart -= static_cast<ULONGLONG>(возраст.count()) * 60 * 10'000'000;
  FILETIME f;
  f.dwLowDateTime = t.LowPart;
  f.dwHighDateTime = t.HighPart;
  // The null arguments leave the creation and access times as they are.
  ASSERT_TRUE(SetFileTime(ф.get(), nullptr, nullptr, &f));
}

// Directories are listed too, and a missing directory gives an empty set. Comparing the whole set
// reveals leftover temporary files that a check for one name would miss.
std::set<std::string> имена(const std::string &каталог) {
  std::set<std::string> всё;
  WIN32_FIND_DATAW с;
  win::Поиск поиск(FindFirstFileW(win::шир(каталог + "\\*").c_str(), &с));
  if (!поиск) return всё;
  do {
    const std::string имя = win::узк(с.cFileName);
    if (имя != "." && имя != "..") всё.insert(имя);
  } while (FindNextFileW(поиск.get(), &с));
  return всё;
}

// Gives a test its own APPDATA. The ZELK directory below it is not created here: some tests need
// it missing, the others call создатьКаталогСостояния.
class Хранилище : public ::testing::Test {
protected:
  void SetUp() override {
    static std::atomic<int> счётчик{0};
    wchar_t tmp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, tmp), 0u);
    // The process id separates test programs running side by side, the counter separates tests
    // within one process.
    корень_ = std::wstring(tmp) + L"zelk-store-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(++счётчик);
    // Process ids are reused, so a directory left by an earlier run may bear this name and would
    // make the creation fail.
    удалитьДерево(корень_);
    ASSERT_TRUE(CreateDirectoryW(корень_.c_str(), nullptr));
    прежний_ = win::переменная("APPDATA");
    ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", корень_.c_str()));
  }
  void TearDown() override {
    // An empty saved value is treated as "was not set": a null pointer removes the variable
    // instead of leaving it empty.
    SetEnvironmentVariableW(L"APPDATA", прежний_.empty() ? nullptr : win::шир(прежний_).c_str());
    удалитьДерево(корень_);
  }

  std::string корень() const { return win::узк(корень_); }
  void создатьКаталогСостояния() {
    // The path comes from APPDATA, so this must run after SetUp. A second call in one test fails,
    // because the directory then exists.
    ASSERT_TRUE(CreateDirectoryW(win::шир(stateDir()).c_str(), nullptr));
  }

  std::wstring корень_;
  std::string прежний_;
};

// A record with every field set: pairs 12 and 5 (text order puts "12" first),
// the optional booleans false, true and absent.
State полнаяЗапись() {
  State s;
  s.TokenSealed = "AQIDBA==";
  s.DeviceTag = "тег-7";
  s.ActiveUsi = 5;
  // The fields go in the order public key, generation, sealed key, configuration path,
  // configuration generation. Pair 12 has 3 and 2 for the two generations, so mixing them up would
  // show in the file.
  s.Pairs[5] = Pair{"pub5=", 1, "sealed5", "C:\\Users\\u\\ZELK\\5.conf", 1};
  s.Pairs[12] = Pair{"pub12=", 3, "sealed12", "C:\\Users\\u\\ZELK\\12.conf", 2};
  s.АвтоОбновление = false;
  s.ХочетПодключение = true;
  s.СрокУслуги = "2025-01-31";
  s.ИмяКлиента = "Иван Петров";
  s.НомерКлиента = 4242;
  s.Строгий = true;
  s.DeviceSecret = "секрет \"устройства\"";
  s.ТолькоЧерезVPN = {"C:\\Program Files\\App\\app.exe", "D:\\Игры\\игра.exe"};
  return s;
}

// The expected file byte for byte: fixed key order, two-space indent, Cyrillic unescaped, no
// newline at the end. Service numbers are text keys here, which is why "12" precedes "5".
constexpr char полныйФайл[] = R"({
  "token_sealed": "AQIDBA==",
  "device_tag": "тег-7",
  "active_usi": 5,
  "pairs": {
    "12": {
      "device_pub": "pub12=",
      "generation": 3,
      "priv_sealed": "sealed12",
      "config_path": "C:\\Users\\u\\ZELK\\12.conf",
      "config_gen": 2
    },
    "5": {
      "device_pub": "pub5=",
      "generation": 1,
      "priv_sealed": "sealed5",
      "config_path": "C:\\Users\\u\\ZELK\\5.conf",
      "config_gen": 1
    }
  },
  "auto_update": false,
  "want_connected": true,
  "srok_uslugi": "2025-01-31",
  "imya_klienta": "Иван Петров",
  "nomer_klienta": 4242,
  "strict_route": true,
  "device_secret": "секрет \"устройства\"",
  "only_via_vpn": [
    "C:\\Program Files\\App\\app.exe",
    "D:\\Игры\\игра.exe"
  ]
})";

// ---- the form of the file ----

TEST(ФормаСостояния, ТочныеБайтыПолнойЗаписи) {
  EXPECT_EQ(закодироватьСостояние(полнаяЗапись()), полныйФайл);
}

TEST(ФормаСостояния, ПустаяЗаписьПишетТолькоОбязательныеКлючи) {
  // The four keys stand in the file even when they hold nothing; the optional ones are left out
  // altogether.
  EXPECT_EQ(закодироватьСостояние(State{}), R"({
  "token_sealed": "",
  "device_tag": "",
  "active_usi": 0,
  "pairs": {}
})");
}

TEST(ФормаСостояния, ПолныйФайлЧитаетсяВТуЖеЗапись) {
  auto s = раскодироватьСостояние(полныйФайл);
  ASSERT_TRUE(s) << s.error().Текст();
  // Encoding what was just decoded must give the same bytes, so a field that the reader forgot
  // would be missing here. The checks below look at some values directly, including a flag that
  // the file does not mention.
  EXPECT_EQ(закодироватьСостояние(*s), полныйФайл);
  EXPECT_EQ(s->Pairs.at(12).ConfigGen, 2);
  EXPECT_EQ(s->АвтоОбновление, std::optional<bool>(false));
  EXPECT_EQ(s->ХочетПодключение, std::optional<bool>(true));
  EXPECT_EQ(s->АвтозапускРешение, std::nullopt);
  EXPECT_EQ(s->DeviceSecret, "секрет \"устройства\"");
}

TEST(ФормаСостояния, НеобязательныйФлагХранитТриСостояния) {
  // Absent, false and true must stay apart through a save and a load; a plain bool would turn "not
  // decided" into "no".
  struct Случай {
    std::optional<bool> значение;
    const char *строка; // nullptr: the key is absent
  };
  const Случай случаи[] = {
      {std::nullopt, nullptr},
      {false, "\"strict_route\": false"},
      {true, "\"strict_route\": true"},
  };
  for (const auto &с : случаи) {
    State s;
    s.Строгий = с.значение;
    const std::string файл = закодироватьСостояние(s);
    if (с.строка)
      EXPECT_NE(файл.find(с.строка), std::string::npos) << файл;
    else
      EXPECT_EQ(файл.find("strict_route"), std::string::npos) << файл;
    auto обратно = раскодироватьСостояние(файл);
    ASSERT_TRUE(обратно);
    EXPECT_EQ(обратно->Строгий, с.значение);
  }
}

TEST(ФормаСостояния, НеизвестныеКлючиИОтсутствующиеПоля) {
  // Keys the reader does not know, at the top and inside a pair, are no error, but the next save
  // drops them. Fields missing from a pair get zero or empty values and are then written out.
  auto s = раскодироватьСостояние(R"({"active_usi": 7, "buduschee": {"x": [1, 2]},
    "pairs": {"7": {"device_pub": "p", "novoe": true}}, "device_secret": "ds"})");
  ASSERT_TRUE(s) << s.error().Текст();
  EXPECT_EQ(закодироватьСостояние(*s), R"({
  "token_sealed": "",
  "device_tag": "",
  "active_usi": 7,
  "pairs": {
    "7": {
      "device_pub": "p",
      "generation": 0,
      "priv_sealed": "",
      "config_path": "",
      "config_gen": 0
    }
  },
  "device_secret": "ds"
})");
}

TEST(ФормаСостояния, NullОставляетНулевоеЗначение) {
  // A null field counts as an absent one, whatever its type. A file that consists of null alone is
  // refused, as the next test shows.
  auto s = раскодироватьСостояние(
      R"({"pairs": null, "auto_update": null, "only_via_vpn": null, "device_tag": null})");
  ASSERT_TRUE(s) << s.error().Текст();
  EXPECT_TRUE(s->Pairs.empty());
  EXPECT_EQ(s->АвтоОбновление, std::nullopt);
  EXPECT_TRUE(s->ТолькоЧерезVPN.empty());
  EXPECT_EQ(s->DeviceTag, "");
}

TEST(ФормаСостояния, ИспорченныеТексты) {
  // Well-formed JSON is not enough: the top must be one object with nothing after it, and types
  // are not converted, so "5", 5.5 and the number 1 for a flag fail. 9223372036854775808 is one
  // more than a signed 64-bit number holds, and a pair's key must be a number.
  const char *случаи[] = {
      "",
      "{",
      "[]",
      "null",
      "{} {}",
      R"({"active_usi": "5"})",
      R"({"active_usi": 5.5})",
      R"({"active_usi": 9223372036854775808})",
      R"({"auto_update": 1})",
      R"({"pairs": []})",
      R"({"pairs": {"пять": {}}})",
      R"({"pairs": {"5": "x"}})",
      R"({"only_via_vpn": [1]})",
  };
  for (const char *т : случаи) EXPECT_FALSE(раскодироватьСостояние(т)) << т;
}

// ---- paths ----

TEST_F(Хранилище, ПутиИзAPPDATA) {
  EXPECT_EQ(stateDir(), корень() + "\\ZELK");
  EXPECT_EQ(statePath(), корень() + "\\ZELK\\state.json");
  // The paths follow the variable at the time of the call, not a value remembered from the first
  // one. Without it they become relative to the current directory.
  ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", nullptr));
  EXPECT_EQ(stateDir(), ".\\ZELK");
  EXPECT_EQ(statePath(), ".\\ZELK\\state.json");
}

// ---- operations on the record ----

TEST(ОперацииСостояния, ХочетБытьПодключённым) {
  struct Случай {
    std::int64_t активная;
    std::optional<bool> желание;
    bool ожидается;
  };
  // An explicit wish wins, even with no active service. Without one the active service decides: 5
  // means connected, 0 means not.
  const Случай случаи[] = {
      {5, std::nullopt, true}, {0, std::nullopt, false}, {5, false, false}, {0, true, true}};
  for (const auto &с : случаи) {
    State s;
    s.ActiveUsi = с.активная;
    s.ХочетПодключение = с.желание;
    EXPECT_EQ(s.ХочетБытьПодключённым(), с.ожидается) << с.активная;
  }
  auto изФайла = раскодироватьСостояние(R"({"active_usi": 5})");
  ASSERT_TRUE(изФайла);
  EXPECT_TRUE(изФайла->ХочетБытьПодключённым());
  // The stored answer now overrides the one derived from the active service, which is still 5.
  изФайла->ЗадатьХочетПодключение(false);
  EXPECT_FALSE(изФайла->ХочетБытьПодключённым());
}

TEST(ОперацииСостояния, УмолчанияФлагов) {
  State s;
  // An unset flag reads differently by its meaning: automatic update counts as on, the other two
  // as off.
  EXPECT_TRUE(s.АвтоОбновлениеВключено());
  EXPECT_FALSE(s.АвтозапускРешён());
  EXPECT_FALSE(s.СтрогийРежим());
  s.ЗапомнитьРешениеОбАвтозапуске();
  s.ЗадатьСтрогийРежим(true);
  EXPECT_TRUE(s.АвтозапускРешён());
  EXPECT_TRUE(s.СтрогийРежим());
  s.ЗадатьСтрогийРежим(false);
  EXPECT_FALSE(s.СтрогийРежим());
  // Switching the strict mode off stores false and does not return the flag to "absent", so the
  // decision itself is kept.
  EXPECT_EQ(s.Строгий, std::optional<bool>(false));
}

TEST_F(Хранилище, АвтоОбновлениеВыключенноеПишетсяКакFalse) {
  State s = loadState();
  EXPECT_TRUE(s.АвтоОбновлениеВключено());
  ASSERT_TRUE(saveState(s));
  // The default is not written down by a mere load and save; the key appears once the user has
  // decided.
  EXPECT_EQ(прочитатьФайл(statePath())->find("auto_update"), std::string::npos);

  s.ЗадатьАвтоОбновление(false);
  ASSERT_TRUE(saveState(s));
  EXPECT_NE(прочитатьФайл(statePath())->find("\"auto_update\": false"), std::string::npos);
  EXPECT_FALSE(loadState().АвтоОбновлениеВключено());
}

TEST(ОперацииСостояния, ПрограммыБезУчётаРегистра) {
  State s;
  EXPECT_TRUE(s.ДобавитьПрограмму("C:\\Program Files\\App\\App.exe"));
  EXPECT_TRUE(s.ДобавитьПрограмму("D:\\Игры\\Игра.exe"));
  EXPECT_TRUE(s.ДобавитьПрограмму("E:\\b.exe"));
  // The comparison has to fold Cyrillic letters as well as Latin ones; folding ASCII alone would
  // let the second path in twice.
  const char *повторы[] = {"c:\\program files\\app\\APP.EXE", "d:\\игры\\ИГРА.EXE", "E:\\b.exe"};
  for (const char *п : повторы) EXPECT_FALSE(s.ДобавитьПрограмму(п)) << п;
  EXPECT_EQ(s.ТолькоЧерезVPN.size(), 3u);

  s.ТолькоЧерезVPN.push_back("d:\\ИГРЫ\\игра.exe"); // a duplicate from an older file
  // Removes both spellings, the one added above and the duplicate, and leaves the order of the
  // rest.
  s.УбратьПрограмму("D:\\игры\\игра.EXE");
  EXPECT_EQ(s.ТолькоЧерезVPN,
            (std::vector<std::string>{"C:\\Program Files\\App\\App.exe", "E:\\b.exe"}));
}

TEST_F(Хранилище, ЗапомнитьКлиента) {
  State s;
  запомнитьКлиента(s, "", 0);
  EXPECT_FALSE(прочитатьФайл(statePath())) << "nothing new: no save";

  // The call saves by itself: the checks read the file again through loadState and do not look at
  // s.
  запомнитьКлиента(s, "Анна", 17);
  EXPECT_EQ(loadState().ИмяКлиента, "Анна");
  EXPECT_EQ(loadState().НомерКлиента, 17);

  запомнитьКлиента(s, "", 18);       // an empty name keeps the stored one
  запомнитьКлиента(s, "Анна Б.", 0); // so does a number that is not positive
  const State с = loadState();
  EXPECT_EQ(с.ИмяКлиента, "Анна Б.");
  EXPECT_EQ(с.НомерКлиента, 18);
}

// ---- load and save ----

TEST_F(Хранилище, СохранениеСоздаётКаталогиИПишетТочныеБайты) {
  // Two levels of this path do not exist yet, so the save has to create them as well as ZELK below
  // them.
  ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", (корень_ + L"\\а\\б").c_str()));
  ASSERT_TRUE(saveState(полнаяЗапись()));
  EXPECT_EQ(прочитатьФайл(statePath()), std::optional<std::string>(полныйФайл));
  // No temporary file may be left beside the finished one.
  EXPECT_EQ(имена(stateDir()), std::set<std::string>{"state.json"});
}

TEST_F(Хранилище, DeviceSecretПереживаетЗагрузкуИСохранение) {
  создатьКаталогСостояния();
  записатьФайл(statePath(), R"({"device_secret":"не трогать","token_sealed":"x","lishnee":1})");
  // The sealed token "x" is no valid envelope, yet the load accepts it: sealed texts are carried
  // along and opened only on demand.
  ASSERT_TRUE(saveState(loadState()));
  const auto файл = прочитатьФайл(statePath());
  ASSERT_TRUE(файл);
  EXPECT_NE(файл->find("\"device_secret\": \"не трогать\""), std::string::npos) << *файл;
  EXPECT_EQ(файл->find("lishnee"), std::string::npos) << *файл;
}

TEST_F(Хранилище, ОтсутствующийФайлЭтоПустоеСостояние) {
  // Neither the file nor its directory exists, then only the file is missing.
  for (int шаг = 0; шаг < 2; ++шаг) {
    if (шаг == 1) создатьКаталогСостояния();
    // A missing file is a success with an empty record, unlike a file that exists and cannot be
    // read, which the next test covers.
    auto s = прочитатьСостояние();
    ASSERT_TRUE(s) << s.error().Текст();
    EXPECT_EQ(закодироватьСостояние(*s), закодироватьСостояние(State{}));
  }
}

TEST_F(Хранилище, ЗанятыйФайлНеПустоеСостояние) {
  State s;
  s.TokenSealed = "есть";
  ASSERT_TRUE(saveState(s));
  // Share mode 0 makes any other open of the file fail while this handle lives.
  win::Файл держатель(CreateFileW(win::шир(statePath()).c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(держатель);
  auto прочитано = прочитатьСостояние();
  // Taking a locked file for an empty one would let the next save wipe out the sign-in and the
  // keys.
  ASSERT_FALSE(прочитано) << "a locked file must not read as the empty state";
  const std::string начало = "файл состояния не читается: " + statePath() + ": ";
  EXPECT_EQ(прочитано.error().Текст().substr(0, начало.size()), начало)
      << прочитано.error().Текст();
  // The tail is the system's own message, which depends on its language, so the test asks only
  // that there is one.
  EXPECT_GT(прочитано.error().Текст().size(), начало.size());
}

TEST_F(Хранилище, ЗанятыйНенадолгоФайлЧитаетсяПовторно) {
  State s;
  s.TokenSealed = "есть";
  ASSERT_TRUE(saveState(s));
  win::Файл держатель(CreateFileW(win::шир(statePath()).c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(держатель);
  std::thread отпустить([&] {
    // The read starts while the file is still locked and has to keep trying for longer than these
    // 120 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    держатель.сбросить();
  });
  auto прочитано = прочитатьСостояние();
  // Joined before the assertion: a failed ASSERT returns at once, and destroying a thread that is
  // still joinable ends the whole program.
  отпустить.join();
  ASSERT_TRUE(прочитано) << прочитано.error().Текст();
  EXPECT_EQ(прочитано->TokenSealed, "есть");
}

TEST_F(Хранилище, ПовреждённыйФайлОшибкаИНеТрогается) {
  создатьКаталогСостояния();
  const std::string испорчено = R"({"active_usi": )";
  записатьФайл(statePath(), испорчено);
  auto s = прочитатьСостояние();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Текст(), "файл состояния повреждён: " + statePath());
  // Reading must not repair, replace or delete a damaged file; its bytes stay as they were.
  EXPECT_EQ(прочитатьФайл(statePath()), std::optional<std::string>(испорчено));
}

TEST_F(Хранилище, ПрерванноеСохранениеОставляетСтарыйФайл) {
  State старое;
  старое.DeviceTag = "старое";
  ASSERT_TRUE(saveState(старое));
  const auto байты = прочитатьФайл(statePath());
  ASSERT_TRUE(байты);

  // Held without delete sharing, the file cannot be replaced: the rename fails.
  win::Файл держатель(CreateFileW(win::шир(statePath()).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                  nullptr));
  ASSERT_TRUE(держатель);
  State новое;
  новое.DeviceTag = "новое";
  EXPECT_FALSE(saveState(новое));
  держатель.сбросить();

  EXPECT_EQ(прочитатьФайл(statePath()), байты);
  // A failed save cleans up its own temporary file too.
  EXPECT_EQ(имена(stateDir()), std::set<std::string>{"state.json"});
}

TEST_F(Хранилище, НедописанныеУбираютсяПоВозрасту) {
  создатьКаталогСостояния();
  using namespace std::chrono_literals;
  struct Случай {
    const char *имя;
    std::chrono::minutes возраст;
    bool убрать;
  };
  // To be removed, a name must begin with "state.json" and end in ".tmp", both in exact case, and
  // the file must be old enough. 50 minutes is too young and 61 is enough, so a save still under
  // way in another process keeps its file.
  const Случай случаи[] = {
      {"state.json.1234.5678.tmp", 61min, true},
      {"state.json.1234.9999.tmp", 50min, false},
      {"state.json.tmp", 120min, true},
      {"state.json.bak", 120min, false},
      {"other.tmp", 120min, false},
      {"state.json.1.TMP", 120min, false},
      {"State.json.2.tmp", 120min, false},
  };
  for (const auto &с : случаи) {
    const std::string путь = stateDir() + "\\" + с.имя;
    записатьФайл(путь, "x");
    // Set after the write, which would itself renew the modification time.
    состарить(путь, с.возраст);
  }
  // Called for its side effect: loading is what sweeps out the old temporary files.
  loadState();
  const std::set<std::string> осталось = имена(stateDir());
  for (const auto &с : случаи) EXPECT_EQ(осталось.count(с.имя), с.убрать ? 0u : 1u) << с.имя;
}

// ---- sealed secrets ----

TEST(Конверты, ЭнтропияСобираетсяИзЧетырёхЧастей) {
  // The parts are simply joined, product, kind of secret, service label and number, so a change of
  // kind or number gives a different entropy.
  EXPECT_EQ(purpose(nastroyki::ЭнтропияКлюч, 12), std::string(nastroyki::ЭнтропияПродукт) +
                                                      nastroyki::ЭнтропияКлюч +
                                                      nastroyki::ЭнтропияУслуга + "12");
  // The lengths pin down the constants themselves: 5 + 10 + 14 + 1 = 30 bytes here and 43 for the
  // key. An envelope opens only with the entropy it was sealed with, so a changed constant would
  // lock out secrets already stored.
  EXPECT_EQ(purpose(nastroyki::ЭнтропияТокен, 0).size(), 5u + 10u + 14u + 1u);
  EXPECT_EQ(purpose(nastroyki::ЭнтропияКлюч, 7).size(), 5u + 23u + 14u + 1u);
}

TEST(Конверты, ДваЗапечатыванияРазныеИОбаОткрываются) {
  const std::string энтропия = purpose(nastroyki::ЭнтропияТокен, 0);
  auto а = seal("токен-секрет", энтропия);
  auto б = seal("токен-секрет", энтропия);
  ASSERT_TRUE(а && б);
  // Sealing the same text twice gives different envelopes, so comparing envelopes cannot tell
  // whether two secrets are equal.
  EXPECT_NE(*а, *б);
  for (const auto &к : {*а, *б}) {
    EXPECT_EQ(
        к.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
        std::string::npos)
        << к;
    auto т = open(к, энтропия);
    ASSERT_TRUE(т) << т.error().Текст();
    EXPECT_EQ(*т, "токен-секрет");
  }
}

TEST(Конверты, КлючУслугиОткрываетсяТолькоДляНеё) {
  Pair п;
  ASSERT_TRUE(п.SetPrivateKey(7, "cHOvufX2PQ5xFVd="));
  auto свой = п.PrivateKey(7);
  ASSERT_TRUE(свой) << свой.error().Текст();
  EXPECT_EQ(*свой, "cHOvufX2PQ5xFVd=");

  State s;
  s.TokenSealed = п.PrivSealed;
  // The same envelope is tried for another service, for service 0 and as a token. All three must
  // fail with the same message, which does not reveal that the envelope belongs elsewhere.
  const Итог<std::string> чужие[] = {п.PrivateKey(8), п.PrivateKey(0), s.Token()};
  for (const auto &и : чужие) {
    ASSERT_FALSE(и);
    EXPECT_EQ(и.error().Текст(), "секрет не расшифровывается на этом компьютере");
  }
}

TEST(Конверты, ТокенНеОткрываетсяКакКлюч) {
  State s;
  ASSERT_TRUE(s.SetToken("token-123"));
  auto т = s.Token();
  ASSERT_TRUE(т) << т.error().Текст();
  EXPECT_EQ(*т, "token-123");
  Pair п;
  // The tests above build the token's entropy with the number 0. Asking for the key of service 0
  // therefore leaves the kind of secret as the difference that must keep it shut.
  п.PrivSealed = s.TokenSealed;
  EXPECT_FALSE(п.PrivateKey(0));
}

TEST(Конверты, ОшибкиОткрытия) {
  struct Случай {
    std::string конверт;
    const char *ошибка;
  };
  // There are two stages with a message each: text that is not strict base64 is a spoiled
  // envelope, while text that decodes but does not decrypt is a foreign secret. A blank inside or
  // missing padding, as in "AQIDBA", already fails the first stage.
  const Случай случаи[] = {
      {"", "секрет не расшифровывается на этом компьютере"},
      {"AQIDBAUGBwg=", "секрет не расшифровывается на этом компьютере"},
      {"не base64!", "испорченный конверт"},
      {"AQID BA==", "испорченный конверт"},
      {"AQIDBA", "испорченный конверт"},
  };
  const std::string энтропия = purpose(nastroyki::ЭнтропияТокен, 0);
  for (const auto &с : случаи) {
    auto т = open(с.конверт, энтропия);
    ASSERT_FALSE(т) << с.конверт;
    EXPECT_EQ(т.error().Текст(), с.ошибка) << с.конверт;
  }
}

TEST(Конверты, ТокенБезВхода) {
  const State s;
  auto т = s.Token();
  ASSERT_FALSE(т);
  // A record without a token gets its own message, so that "not signed in" is not mistaken for a
  // secret that fails to decrypt.
  EXPECT_EQ(т.error().Текст(), "вход не выполнен");
}

} // namespace
