/*
 * Checks how an uninstall finishes: which relative names may enter a command line, the command
 * built from them, and the last line shown to the user. The name check guards the command builder,
 * which gives nullopt instead of a command when a name or the ping path is unfit. The last line is
 * built separately, from the results of the steps.
 */
#include "udalenie/udalenie.h"

#include <gtest/gtest.h>

namespace {

const std::string пинг = R"(C:\windows\system32\ping.exe)";

} // namespace

TEST(Удаление, ИмяГодится) {
  // Names go into the command without quotes, so a blank or a character cmd treats specially makes
  // them unfit. They must also stay relative and below their base: no drive, no outer or doubled
  // backslash, no dot components.
  const struct {
    const char *имя;
    bool годится;
  } случаи[] = {
      {R"(Programs\ZELK\zelk.exe)", true},
      {R"(Programs\ZELK\zelk.exe.новый)", true},
      {"ZELK", true},
      {"", false},
      {R"(\ZELK)", false},
      {R"(ZELK\)", false},
      {R"(Programs\\ZELK)", false},
      {R"(Programs\..\ZELK)", false},
      {R"(.\ZELK)", false},
      {"C:ZELK", false},
      {"ZELK 2", false},
      {"a&b", false},
      {"a%PATH%", false},
      {"a^b", false},
      {"a\"b", false},
      {"a(b)", false},
      {"a!b", false},
      {"a/b", false},
  };
  for (const auto &с : случаи) EXPECT_EQ(udalenie::ИмяГодится(с.имя), с.годится) << с.имя;
}

TEST(Удаление, КомандаПосле) {
  // Files go before directories because rd without /s removes a directory only when it is empty.
  const std::string одна = R"( & del /f /q ZELK\zelk-log.txt Programs\ZELK\zelk.exe >nul 2>nul)"
                           R"( & rd ZELK >nul 2>nul & rd Programs\ZELK >nul 2>nul)";
  // In cmd the rest of the line belongs to the if, so once Programs\ZELK is gone the remaining
  // tries are skipped along with the wait. Two pings to the local host take about a second.
  const std::string ждать =
      R"( & if exist Programs\ZELK C:\windows\system32\ping.exe -n 2 127.0.0.1 >nul)";
  // Three tries have two waits between them and none after the last. The leading set /p holds the
  // command until its input gets a line or ends.
  EXPECT_EQ(udalenie::КомандаПосле({R"(ZELK\zelk-log.txt)", R"(Programs\ZELK\zelk.exe)"},
                                   {"ZELK", R"(Programs\ZELK)"}, пинг, 3),
            "set /p _=" + одна + ждать + одна + ждать + одна);
  // Directories alone; one try.
  EXPECT_EQ(udalenie::КомандаПосле({}, {"ZELK"}, пинг, 1), "set /p _= & rd ZELK >nul 2>nul");
  // Nothing to do, an unfit name or an unfit ping: no command at all.
  EXPECT_EQ(udalenie::КомандаПосле({}, {}, пинг), std::nullopt);
  EXPECT_EQ(udalenie::КомандаПосле({"a&calc"}, {"ZELK"}, пинг), std::nullopt);
  EXPECT_EQ(udalenie::КомандаПосле({"a"}, {R"(..\ZELK)"}, пинг), std::nullopt);
  // The ping path is unquoted too: it must be a full path, and one with a blank is refused.
  EXPECT_EQ(udalenie::КомандаПосле({"a"}, {"ZELK"}, "ping"), std::nullopt);
  EXPECT_EQ(udalenie::КомандаПосле({"a"}, {"ZELK"}, R"(C:\Program Files\ping.exe)"), std::nullopt);
}

TEST(Удаление, ПоследняяСтрока) {
  using udalenie::Шаг;
  const struct {
    const char *что;
    // A step holds its name, whether there was something to remove, and an error. One step with
    // something removed is enough for "удалён"; an error turns the line into a list of the failed
    // steps.
    std::vector<Шаг> шаги;
    std::string вход, строка;
  } случаи[] = {
      {"ничего не было",
       {{"ярлык", false, ""}, {"автозапуск", false, ""}},
       "",
       "Удалять нечего: ZELK на этом компьютере не установлен."},
      {"ничего не было, вход сохранён",
       {{"ярлык", false, ""}},
       R"(C:\u\ZELK)",
       R"(Удалять нечего: ZELK на этом компьютере не установлен. Вход и ключи сохранены в C:\u\ZELK.)"},
      {"всё ушло", {{"ярлык", true, ""}, {"автозапуск", false, ""}}, "", "ZELK удалён."},
      {"всё ушло, вход сохранён",
       {{"ярлык", true, ""}},
       R"(C:\u\ZELK)",
       R"(ZELK удалён. Вход и ключи сохранены в C:\u\ZELK.)"},
      {"осталось два",
       {{"служба туннеля", true, "нет прав"},
        {"ярлык", true, ""},
        {"служба помощника", true, "код 1"}},
       "",
       "ZELK удалён не полностью. Осталось: служба туннеля (нет прав); служба помощника (код 1)."},
  };
  for (const auto &с : случаи)
    EXPECT_EQ(udalenie::ПоследняяСтрока(с.шаги, с.вход), с.строка) << с.что;
}
