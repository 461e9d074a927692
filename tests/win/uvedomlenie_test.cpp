#include "uvedomlenie.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "komanda_windows.h"
#include "win/fayly.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

// The restart test runs this executable as a child, which restarts itself
// with the single argument "окно". That grandchild only waits for its parent
// to end and leaves a mark; it never runs the tests.
[[maybe_unused]] const bool внук = [] {
  // Runs while namespace-scope constants are initialised, before main, so the grandchild exits
  // before gtest can start. In other processes it returns false and the run goes on.
  int n = 0;
  LPWSTR *арги = CommandLineToArgvW(GetCommandLineW(), &n);
  // The count includes the program's own path, so 2 means exactly one argument.
  const bool этоОкно = арги && n == 2 && std::wstring_view(арги[1]) == L"окно";
  if (арги) LocalFree(арги);
  if (!этоОкно) return false;
  const std::string метка = win::переменная("ZELK_TEST_METKA");
  const DWORD родитель = std::strtoul(win::переменная("ZELK_TEST_RODITEL").c_str(), nullptr, 10);
  std::string итог = "родитель ждал";
  // The wait needs SYNCHRONIZE and reading the exit code needs the query right.
  win::Ручка р(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, родитель));
  DWORD код = STILL_ACTIVE;
  // A parent that is already gone cannot be opened: it ended, as it should.
  if (!р || (WaitForSingleObject(р.get(), 15000) == WAIT_OBJECT_0 &&
             GetExitCodeProcess(р.get(), &код) && код == 0))
    итог = "окно; родитель завершился";
  if (!метка.empty()) {
    // Written aside and renamed, so that the test never reads half of it.
    const std::filesystem::path путь(win::шир(метка)), рядом(win::шир(метка + ".tmp"));
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the rename.
    std::ofstream(рядом) << итог;
    MoveFileExW(рядом.c_str(), путь.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  ExitProcess(0);
}();

// The child of the restart test restarts itself before any test runs.
class СредаПерезапуска : public ::testing::Environment {
public:
  void SetUp() override {
    if (win::переменная("ZELK_TEST_PEREZAPUSK").empty()) return;
    // The new process inherits the environment. Were this still set, a copy started without the
    // expected argument would come here and restart again, without end.
    SetEnvironmentVariableW(L"ZELK_TEST_PEREZAPUSK", nullptr);
    SetEnvironmentVariableW(L"ZELK_TEST_RODITEL", std::to_wstring(GetCurrentProcessId()).c_str());
    перезапуститьСебя();
    // Any code but 0 fails the test's check of the child's exit code.
    ExitProcess(3); // the restart returned: the new process did not start
  }
};
[[maybe_unused]] ::testing::Environment *const средаПерезапуска =
    ::testing::AddGlobalTestEnvironment(new СредаПерезапуска);

// A file that is missing yields an empty string, not an error; the polling in the restart test and
// записи() both rely on this.
std::string прочестьФайл(const std::filesystem::path &путь) {
  std::ifstream ф(путь, std::ios::binary);
  std::stringstream s;
  s << ф.rdbuf();
  return s.str();
}

// A fresh record directory for the PowerShell stand-in; the programs we start
// inherit the variable.
class Уведомления : public ::testing::Test {
protected:
  void SetUp() override {
    wchar_t буфер[MAX_PATH];
    GetTempPathW(MAX_PATH, буфер);
    // The tick count advances in steps of several milliseconds, so two quick tests may share one;
    // the counter still keeps their directories apart.
    каталог_ = std::filesystem::path(буфер) /
               (L"zelk-zapisi-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(++счётчик_));
    std::filesystem::create_directories(каталог_);
    SetEnvironmentVariableW(L"ZELK_ZAPISI", каталог_.c_str());
    // Drops the lines collected so far, so that журнал() returns only those of this test.
    забратьОблако();
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"ZELK_ZAPISI", nullptr);
    (void)win::удалитьДерево(win::узк(каталог_.wstring()));
  }

  // Expects one JSON object on each line. No file means no records, while a malformed line throws
  // and fails the test.
  std::vector<nlohmann::json> записи() const {
    std::vector<nlohmann::json> все;
    std::istringstream строки(прочестьФайл(каталог_ / L"powershell.jsonl"));
    for (std::string строка; std::getline(строки, строка);)
      if (!строка.empty()) все.push_back(nlohmann::json::parse(строка));
    return все;
  }

  void положить(const wchar_t *имя, const std::string &содержимое) const {
    std::ofstream(каталог_ / имя, std::ios::binary) << содержимое;
  }

  // Reading takes the lines away, so a test calls this once and keeps the result.
  static std::vector<std::string> журнал() {
    std::vector<std::string> строки;
    for (const std::string &с : забратьОблако())
      if (с.find("уведомление") != std::string::npos) строки.push_back(с);
    return строки;
  }

  std::filesystem::path каталог_;
  // Static because gtest builds a new fixture object for each test.
  static inline int счётчик_ = 0;
};

TEST(СкриптУведомления, ВосемьСтрокИКавычкиУдвоены) {
  const std::string заголовок = "Ноутбук О'Брайена";
  // The length is given because a plain literal would end at the zero byte: 2 for "It", 3 for the
  // curly quote in UTF-8, then 1 + 1 + 4 = 11. In the expected script the curly quote is doubled
  // and the zero byte is gone.
  const std::string текст("It’s\0done", 11);
  const std::string ожидается =
      "[Windows.UI.Notifications.ToastNotificationManager, Windows.UI.Notifications, "
      "ContentType=WindowsRuntime] > $null\n"
      "[Windows.Data.Xml.Dom.XmlDocument, Windows.Data.Xml.Dom.XmlDocument, "
      "ContentType=WindowsRuntime] > $null\n"
      "$t = [Windows.UI.Notifications.ToastNotificationManager]::GetTemplateContent("
      "[Windows.UI.Notifications.ToastTemplateType]::ToastText02)\n"
      "$n = $t.GetElementsByTagName('text')\n"
      "$n.Item(0).AppendChild($t.CreateTextNode('Ноутбук О''Брайена')) > $null\n"
      "$n.Item(1).AppendChild($t.CreateTextNode('It’’sdone')) > $null\n"
      "$toast = [Windows.UI.Notifications.ToastNotification]::new($t)\n"
      "[Windows.UI.Notifications.ToastNotificationManager]::CreateToastNotifier("
      "'{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\WindowsPowerShell\\v1.0\\powershell.exe')"
      ".Show($toast)";
  EXPECT_EQ(скриптУведомления(заголовок, текст), ожидается);
}

TEST_F(Уведомления, ЗапускаетPowerShellСТочнымиАргументами) {
  // Quotes, backslashes and a line break must reach PowerShell unchanged.
  const std::string заголовок = "ZELK";
  // A backslash right before a double quote is the hard case of Windows argument quoting, as both
  // need escaping there.
  const std::string текст = "Компьютер \"О'Брайен\" C:\\путь\\ \\\"x\\\"\nготов\\";
  уведомить(заголовок, текст);

  const auto все = записи();
  ASSERT_EQ(все.size(), 1u);
  const std::vector<std::string> аргументы = все[0]["args"];
  const std::vector<std::string> ожидаются = {"-NoProfile", "-NonInteractive", "-Command",
                                              скриптУведомления(заголовок, текст)};
  EXPECT_EQ(аргументы, ожидаются);
  EXPECT_EQ(все[0]["script"], скриптУведомления(заголовок, текст));
  const auto строки = журнал();
  ASSERT_EQ(строки.size(), 1u);
  EXPECT_TRUE(строки[0].ends_with("  уведомление показано: ZELK — " + текст)) << строки[0];
}

TEST_F(Уведомления, НеудачаPowerShellТолькоВЖурнале) {
  положить(L"powershell.exit", "1");
  // The spaces in front and the line end must be trimmed from the journal line expected below.
  положить(L"powershell.out", "  запрещено политикой\r\n");
  уведомить("ZELK", "текст");

  EXPECT_EQ(записи().size(), 1u);
  const auto строки = журнал();
  ASSERT_EQ(строки.size(), 1u);
  EXPECT_TRUE(строки[0].ends_with("  уведомление не показалось: программа " +
                                  системнаяПрограмма("powershell") +
                                  " завершилась с кодом 1 out=\"запрещено политикой\""))
      << строки[0];
}

TEST_F(Уведомления, ОдинРазНаКлюч) {
  struct Случай {
    std::vector<std::string> ключи;
    size_t показов;
  };
  // Makes the keys new in each run, so that one remembered from an earlier run cannot suppress a
  // notification.
  const std::string основа = "7.4." + std::to_string(GetTickCount64());
  // In the last case "-d" comes back after "-e" and must still stay silent: four calls, two
  // notifications.
  const Случай случаи[] = {
      {{основа + "-a", основа + "-a"}, 1},
      {{основа + "-b", основа + "-c"}, 2},
      {{основа + "-d", основа + "-d", основа + "-e", основа + "-d"}, 2},
  };
  for (const auto &с : случаи) {
    // The cases share one directory, so the records are cleared to count each case alone.
    std::filesystem::remove(каталог_ / L"powershell.jsonl");
    for (const auto &ключ : с.ключи) уведомитьПроВерсиюОдинРаз(ключ, "Обновлено до " + ключ);
    const auto все = записи();
    ASSERT_EQ(все.size(), с.показов) << с.ключи.front();
    for (const auto &з : все) {
      const std::string скрипт = з["script"];
      EXPECT_NE(скрипт.find("CreateTextNode('ZELK')"), std::string::npos);
    }
  }
}

TEST(Перезапуск, НовыйЗапущенСтарыйЗавершён) {
  wchar_t буфер[MAX_PATH];
  GetTempPathW(MAX_PATH, буфер);
  const auto метка = std::filesystem::path(буфер) /
                     (L"zelk-perezapusk-" + std::to_wstring(GetCurrentProcessId()) + L".txt");
  // Process ids are reused, and a mark left by an earlier run would end the polling at once.
  std::filesystem::remove(метка);
  SetEnvironmentVariableW(L"ZELK_TEST_METKA", метка.c_str());
  SetEnvironmentVariableW(L"ZELK_TEST_PEREZAPUSK", L"1");
  // Started without arguments, the child passes the early exit and reaches the restart in
  // СредаПерезапуска.
  const auto итог = выполнить(команда(win::свойПуть(), {}), true, true);
  // Cleared before the first assertion, which may return early and leave the variables to later
  // children.
  SetEnvironmentVariableW(L"ZELK_TEST_PEREZAPUSK", nullptr);
  SetEnvironmentVariableW(L"ZELK_TEST_METKA", nullptr);
  ASSERT_TRUE(итог) << итог.error().Текст();
  EXPECT_EQ(итог->кодВыхода, 0u) << итог->вывод;

  std::string записано;
  // 400 pauses of 50 ms make 20 seconds, longer than the grandchild's 15-second wait, so its
  // failure text also arrives in time to be reported.
  for (int i = 0; i < 400 && записано.empty(); ++i) {
    записано = прочестьФайл(метка);
    if (записано.empty()) Sleep(50);
  }
  EXPECT_EQ(записано, "окно; родитель завершился");
  std::filesystem::remove(метка);
}

} // namespace
