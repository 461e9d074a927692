#include "doustanovka/doustanovka.h"

#include <gtest/gtest.h>

TEST(Доустановка, ДобавитьВПуть) {
  const std::string папка = R"(C:\Users\Аня\AppData\Local\Programs\ZELK)";
  const struct {
    std::string было;
    std::optional<std::string> стало;
  } случаи[] = {
      {"", папка},
      {R"(C:\Tools)", R"(C:\Tools;)" + папка},
      // A trailing separator is not doubled; empty entries stay as they were.
      {R"(C:\Tools;;D:\bin;)", R"(C:\Tools;;D:\bin;)" + папка},
      {R"(%USERPROFILE%\bin)", R"(%USERPROFILE%\bin;)" + папка},
      // Already there, in any spelling: nothing is written.
      {R"(C:\Tools;)" + папка, std::nullopt},
      {R"(c:\users\аня\appdata\local\programs\zelk\;C:\Tools)", std::nullopt},
      {R"(C:/Users/Аня/AppData/Local/Programs/ZELK)", std::nullopt},
      {R"("C:\Users\Аня\AppData\Local\Programs\ZELK")", std::nullopt},
      // A folder inside it or beside it is another entry.
      {R"(C:\Users\Аня\AppData\Local\Programs\ZELK\bin)",
       R"(C:\Users\Аня\AppData\Local\Programs\ZELK\bin;)" + папка},
      {R"(C:\Users\Аня\AppData\Local\Programs\ZELK2)",
       R"(C:\Users\Аня\AppData\Local\Programs\ZELK2;)" + папка},
  };
  for (const auto &с : случаи)
    EXPECT_EQ(doustanovka::ДобавитьВПуть(с.было, папка), с.стало) << с.было;
}

TEST(Доустановка, УбратьИзПути) {
  const std::string папка = R"(C:\Users\Аня\AppData\Local\Programs\ZELK)";
  const struct {
    std::string было;
    std::optional<std::string> стало;
  } случаи[] = {
      // What ДобавитьВПуть made goes back to what it was.
      {папка, ""},
      {R"(C:\Tools;)" + папка, R"(C:\Tools)"},
      // The empty entry between others stays; the separator before ours goes with it.
      {R"(C:\Tools;;D:\bin;)" + папка, R"(C:\Tools;;D:\bin)"},
      {папка + R"(;C:\Tools)", R"(C:\Tools)"},
      // Every spelling of it goes, twice written too; the rest stays as it was.
      {R"(C:\Tools;c:\users\аня\appdata\local\programs\zelk\;%USERPROFILE%\bin;"C:/Users/Аня/AppData/Local/Programs/ZELK")",
       R"(C:\Tools;%USERPROFILE%\bin)"},
      // Not there: nothing to write.
      {"", std::nullopt},
      {R"(C:\Tools;;D:\bin;)", std::nullopt},
      {R"(C:\Users\Аня\AppData\Local\Programs\ZELK\bin;C:\Users\Аня\AppData\Local\Programs\ZELK2)",
       std::nullopt},
  };
  for (const auto &с : случаи)
    EXPECT_EQ(doustanovka::УбратьИзПути(с.было, папка), с.стало) << с.было;
}
