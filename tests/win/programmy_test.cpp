// Firewall rules through PowerShell (the stand-in records each command).
#include "programmy_windows.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "store.h"
#include "vremenno.h"
#include "zhurnal.h"

namespace {

class Программы : public ::testing::Test {
protected:
  // Drains journal lines left from before, so a test can count just those its own calls wrote.
  void SetUp() override { забратьОблако(); }

  // The -Command texts PowerShell received, in order.
  std::vector<std::string> команды() {
    // The log holds one JSON object per launch and is not emptied between calls, so a second call
    // in the same test returns the earlier commands too.
    std::vector<std::string> к;
    std::istringstream строки(прочестьФайл(записи.путь() + "\\powershell.jsonl"));
    for (std::string с; std::getline(строки, с);) {
      const auto з = nlohmann::json::parse(с);
      EXPECT_EQ(з["args"][0], "-NoProfile");
      EXPECT_EQ(з["args"][1], "-NonInteractive");
      EXPECT_EQ(з["args"][2], "-Command");
      к.push_back(з["script"]);
    }
    return к;
  }
  void сохранитьСписок(std::vector<std::string> список) {
    State s = loadState();
    s.ТолькоЧерезVPN = std::move(список);
    ASSERT_TRUE(saveState(s));
  }

  // The directories are declared before the variables built from their paths: members are
  // constructed in this order and destroyed in reverse.
  ВременныйКаталог дом, записи;
  Переменная appdata{"APPDATA", дом.путь()}, zapisi{"ZELK_ZAPISI", записи.путь()};
};

TEST_F(Программы, ТекстыКоманд) {
  // The path sits in single-quoted PowerShell strings, where an apostrophe is written twice:
  // O'Brien becomes O''Brien in all three places. The lookup by name comes first, so repeating the
  // command adds no second rule.
  EXPECT_EQ(командаЗапрета("C:\\Program Files\\O'Brien\\app.exe"),
            "if (-not (Get-NetFirewallRule -DisplayName 'ZELK-только-через-VPN: C:\\Program "
            "Files\\O''Brien\\app.exe' -ErrorAction SilentlyContinue)) { New-NetFirewallRule "
            "-DisplayName "
            "'ZELK-только-через-VPN: C:\\Program Files\\O''Brien\\app.exe' -Direction Outbound "
            "-Action Block "
            "-Program 'C:\\Program Files\\O''Brien\\app.exe' -InterfaceType Wired,Wireless "
            "-Profile Any | "
            "Out-Null }");
  // Removal goes by the shared name prefix, so it also finds rules for programs no longer on the
  // list.
  EXPECT_EQ(командаСнятия(),
            "Get-NetFirewallRule -ErrorAction SilentlyContinue | Where-Object { "
            "$_.DisplayName -like 'ZELK-только-через-VPN*' } | Remove-NetFirewallRule "
            "-ErrorAction SilentlyContinue");
}

TEST_F(Программы, ПустыеСтрокиПропускаютсяОшибкиНеОстанавливают) {
  std::ofstream(std::filesystem::path(win::шир(записи.путь() + "\\powershell.exit"))) << "1";
  std::ofstream(std::filesystem::path(win::шир(записи.путь() + "\\powershell.out")))
      << "  Access is denied.\n";
  // The blank entry gives no command and the padded one is trimmed. Both launches exit with 1, yet
  // the second is still made.
  заперетьПрограммы({"   ", " C:\\a.exe ", "C:\\b.exe"});
  const auto к = команды();
  ASSERT_EQ(к.size(), 2u);
  EXPECT_EQ(к[0], командаЗапрета("C:\\a.exe"));
  EXPECT_EQ(к[1], командаЗапрета("C:\\b.exe"));
  const auto строки = забратьОблако();
  ASSERT_EQ(строки.size(), 2u);
  // The first 21 characters are the time. The program's output is joined on trimmed, without its
  // leading spaces and line break.
  EXPECT_EQ(строки[0].substr(21),
            "программы: не удалось запереть C:\\a.exe: программа " +
                win::соединить(win::системныйКаталог(), "WindowsPowerShell\\v1.0\\powershell.exe") +
                " завершилась с кодом 1 Access is denied.");
}

TEST_F(Программы, ПодъёмНеТрогаетПустойСписокПравкаТрогает) {
  применитьСписокПрограмм();
  EXPECT_TRUE(команды().empty());
  // After an edit the rules are removed even for an empty list, since the edit may be what emptied
  // it.
  применитьСписокПрограммПослеПравки();
  EXPECT_EQ(команды(), std::vector<std::string>{командаСнятия()});

  сохранитьСписок({"C:\\x.exe", "C:\\y.exe"});
  применитьСписокПрограмм();
  const auto к = команды();
  // Four: the removal from the edit above, then a removal and two blocks. The removal has to come
  // first, as its prefix would match the new blocks as well.
  ASSERT_EQ(к.size(), 4u);
  EXPECT_EQ(к[1], командаСнятия());
  EXPECT_EQ(к[2], командаЗапрета("C:\\x.exe"));
  EXPECT_EQ(к[3], командаЗапрета("C:\\y.exe"));
}

} // namespace
