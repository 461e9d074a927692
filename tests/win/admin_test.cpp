// Elevated starts (Wine shows no prompt: "runas" simply starts the program).
#include "admin.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <thread>

#include "vremenno.h"
#include "zhurnal.h"

namespace {

// The elevated child: writes the arguments it received after the test flags
// and ends with code 7.
TEST(ElevatedChild, DISABLED_WriteArgs) {
  int n = 0;
  wchar_t **а = CommandLineToArgvW(GetCommandLineW(), &n);
  nlohmann::json список = nlohmann::json::array();
  for (int i = 1; i < n; ++i)
    if (std::wstring_view(а[i]).substr(0, 7) != L"--gtest") список.push_back(win::узк(а[i]));
  LocalFree(а);
  std::ofstream(std::filesystem::path(win::шир(win::переменная("ZELK_TEST_ARGS"))))
      << список.dump();
  ExitProcess(7);
}

// The elevated child that takes its time: ends after 5 s with code 0.
TEST(ElevatedChild, DISABLED_Slow) {
  Sleep(5000);
  ExitProcess(0);
}

TEST(Права, АргументыДоходятЦелымиИКодВозвращается) {
  ВременныйКаталог к;
  Переменная файл("ZELK_TEST_ARGS", к.путь() + "\\args.json");
  const std::vector<std::string> аргументы = {
      "--gtest_also_run_disabled_tests",
      "--gtest_filter=ElevatedChild.DISABLED_WriteArgs",
      "tunnel-install",
      "C:\\Users\\Иван Петров\\AppData\\Roaming\\ZELK\\zelk.conf",
      "",
      "a\"b",
      "C:\\dir with blank\\",
      "back\\\\slash\\\"q"};
  const auto код = черезСебяСПравами(аргументы);
  ASSERT_TRUE(код) << код.error().Текст();
  EXPECT_EQ(*код, 7);
  const auto получено = nlohmann::json::parse(прочестьФайл(к.путь() + "\\args.json"));
  EXPECT_EQ(получено,
            nlohmann::json(std::vector<std::string>(аргументы.begin() + 2, аргументы.end())));
}

TEST(Права, ВФонеПодсказокНет) {
  protsess::ждётСогласия = false;
  ВременныйКаталог к;
  Переменная файл("ZELK_TEST_ARGS", к.путь() + "\\args.json");
  забратьОблако();
  Итог<int> код = 0;
  безОкнаПрав([&] {
    безОкнаПрав([] {}); // sections nest
    код = черезСебяСПравами(
        {"--gtest_also_run_disabled_tests", "--gtest_filter=ElevatedChild.DISABLED_WriteArgs"});
  });
  EXPECT_EQ(protsess::безПодсказок.load(), 0);
  ASSERT_FALSE(код);
  EXPECT_TRUE(код.error().Есть(нужноСогласие));
  EXPECT_EQ(код.error().Текст(), "нужно согласие: нажмите «Подключить»");
  Sleep(300);
  EXPECT_TRUE(прочестьФайл(к.путь() + "\\args.json").empty()) << "no process was started";
  // Said once per spell of waiting for the user: the next refusal only journals itself.
  EXPECT_TRUE(protsess::ждётСогласия.load());
  безОкнаПрав([] { (void)черезСебяСПравами({"tunnel-remove"}); });
  EXPECT_TRUE(protsess::ждётСогласия.exchange(false));
  std::vector<std::string> строки;
  for (const auto &с : забратьОблако()) строки.push_back(с.substr(21));
  ASSERT_EQ(строки.size(), 3u);
  EXPECT_TRUE(osnova::НачинаетсяС(строки[0], "UAC не показан (фон): ")) << строки[0];
  EXPECT_EQ(строки[1],
            "фон: нужно согласие на права администратора — жду, когда нажмут «Подключить»");
  EXPECT_TRUE(osnova::НачинаетсяС(строки[2], "UAC не показан (фон): ")) << строки[2];

  // The section is this task's: another task meanwhile may ask (here: is not
  // held back, and does start its child).
  Итог<int> другой = 0;
  безОкнаПрав([&] {
    std::thread([&] {
      другой = черезСебяСПравами({"--gtest_also_run_disabled_tests",
                                  "--gtest_filter=ElevatedChild.DISABLED_WriteArgs", "другая"});
    }).join();
  });
  ASSERT_TRUE(другой) << другой.error().Текст();
  EXPECT_EQ(*другой, 7);
  EXPECT_FALSE(protsess::ждётСогласия.load());

  забратьОблако();
  // A crash inside the section still closes it.
  безопасно("проверка", [] { безОкнаПрав([] { throw Паника{"сбой"}; }); });
  EXPECT_EQ(protsess::безПодсказок.load(), 0);
}

TEST(Права, ДолгийЗапускНеДержитБезКонца) {
  забратьОблако();
  const auto начало = GetTickCount64();
  const auto код = черезСебяСПравами(
      {"--gtest_also_run_disabled_tests", "--gtest_filter=ElevatedChild.DISABLED_Slow"},
      std::chrono::milliseconds(500));
  const auto прошло = GetTickCount64() - начало;
  ASSERT_FALSE(код);
  EXPECT_TRUE(код.error().Есть(правНеДождались));
  EXPECT_LT(прошло, 4000u) << "the child runs 5 s: the wait ended at its deadline";
  bool сказано = false;
  for (const auto &с : забратьОблако())
    сказано |= osnova::НачинаетсяС(с.substr(21), "права: ") &&
               osnova::Содержит(с, "не закончила работу за 0.5 с — дальше не жду");
  EXPECT_TRUE(сказано);
}

} // namespace
