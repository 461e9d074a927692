// The two command-line rules: exact texts, and every argument list split back
// unchanged by the documented Windows rules.
#include "komstroka/komstroka.h"

#include <gtest/gtest.h>

#include <random>

#include "razbor_komandy.h"

namespace {

TEST(КоманднаяСтрока, ДляЗапуска) {
  const struct {
    std::vector<std::string> аргументы;
    std::string строка;
  } случаи[] = {
      {{}, R"(C:\p.exe)"},
      {{"abc"}, R"(C:\p.exe abc)"},
      {{""}, R"(C:\p.exe "")"},
      {{"a b"}, R"(C:\p.exe "a b")"},
      {{"a\tb"}, "C:\\p.exe \"a\tb\""},
      {{"a\nb"}, "C:\\p.exe \"a\nb\""},
      {{R"(a"b)"}, R"(C:\p.exe "a\"b")"},
      {{R"(a\b)"}, R"(C:\p.exe a\b)"},
      {{R"(a\\b c)"}, R"(C:\p.exe "a\\b c")"},
      {{R"(a\"b)"}, R"(C:\p.exe "a\\\"b")"},
      {{R"(a\\"b)"}, R"(C:\p.exe "a\\\\\"b")"},
      {{R"(C:\dir with space\)"}, R"(C:\p.exe "C:\dir with space\\")"},
      {{R"(x y\\)"}, R"(C:\p.exe "x y\\\\")"},
      {{R"(\)"}, R"(C:\p.exe \)"},
      {{"\""}, R"(C:\p.exe "\"")"},
      {{"привет мир", "окно"}, R"(C:\p.exe "привет мир" окно)"},
      {{"-a", "", "b c", "d"}, R"(C:\p.exe -a "" "b c" d)"},
  };
  for (const auto &с : случаи)
    EXPECT_EQ(komstroka::ДляЗапуска("C:\\p.exe", с.аргументы), с.строка) << с.строка;
  EXPECT_EQ(komstroka::ДляЗапуска("C:\\Program Files\\p.exe", {"x"}),
            R"("C:\Program Files\p.exe" x)");
}

TEST(КоманднаяСтрока, ДляПрав) {
  const struct {
    std::vector<std::string> а;
    std::string строка;
  } случаи[] = {
      {{"tunnel-remove"}, "tunnel-remove"},
      {{""}, "\"\""},
      {{"a b"}, "\"a b\""},
      {{"a\tb"}, "\"a\tb\""},
      {{"a\"b"}, "a\\\"b"},
      {{"a\\\"b"}, "a\\\\\\\"b"},
      {{"C:\\x y\\"}, "\"C:\\x y\\\\\""},
      {{"C:\\xy\\"}, "C:\\xy\\"},
      {{"tunnel-install", "C:\\a b\\zelk.conf"}, "tunnel-install \"C:\\a b\\zelk.conf\""},
  };
  for (const auto &с : случаи) EXPECT_EQ(komstroka::ДляПрав(с.а), с.строка) << с.строка;
}

// Argument lists from the characters the rules treat apart, each joined by
// both rules and split again.
TEST(КоманднаяСтрока, ОбаПравилаРазбираютсяОбратно) {
  const std::vector<std::string> знаки = {" ", "\t", "\"", "\\", "a", "я", "\n", "\v", "'"};
  std::mt19937 случай(20261215);
  for (int раз = 0; раз < 5000; ++раз) {
    std::vector<std::string> аргументы(случай() % 4);
    for (auto &а : аргументы)
      for (unsigned n = случай() % 7; n > 0; --n) а += знаки[случай() % знаки.size()];
    const std::string запуск = komstroka::ДляЗапуска("C:\\Program Files\\p.exe", аргументы);
    std::vector<std::string> ожидается{"C:\\Program Files\\p.exe"};
    ожидается.insert(ожидается.end(), аргументы.begin(), аргументы.end());
    ASSERT_EQ(razbor::Строка(запуск), ожидается) << запуск;
    const std::string права = komstroka::ДляПрав(аргументы);
    ASSERT_EQ(razbor::Аргументы(права), аргументы) << права;
  }
}

TEST(КоманднаяСтрока, ПослеПрограммы) {
  const struct {
    std::string строка, хвост;
  } случаи[] = {
      {"zelk.com", ""},
      {"zelk.com   ", ""},
      {"zelk.com версия", "версия"},
      {"zelk \t подключить 12", "подключить 12"},
      {R"("C:\Program Files\ZELK\zelk.com" вход "A B" x\"y)", R"(вход "A B" x\"y)"},
      // Only the blanks right after the name go; inner spacing is the program's.
      {R"("C:\a b\zelk.com"  диагностика   отправить)", "диагностика   отправить"},
      {R"("C:\без конца)", ""},
      {"", ""},
  };
  for (const auto &с : случаи) EXPECT_EQ(komstroka::ПослеПрограммы(с.строка), с.хвост) << с.строка;
}

} // namespace
