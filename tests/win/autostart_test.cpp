// Autostart through the user's Run key (the test prefix's own registry).
#include "autostart.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "store.h"
#include "vremenno.h"
#include "win/ruchka.h"
#include "zhurnal.h"

namespace {

constexpr wchar_t ключRun[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Reads the registry directly, so the checks don't rely on the code under test. Any failure gives
// nullopt, be it a missing value, another type or text too long for the buffer.
std::optional<std::string> значение() {
  wchar_t данные[2048];
  DWORD размер = sizeof данные;
  if (RegGetValueW(HKEY_CURRENT_USER, ключRun, L"ZELK", RRF_RT_REG_SZ, nullptr, данные, &размер) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return win::узк(данные);
}

void задатьЗначение(const std::string &s) {
  const std::wstring w = win::шир(s);
  // The size is in bytes and includes the terminator: two characters give (2 + 1) × 2 = 6.
  RegSetKeyValueW(HKEY_CURRENT_USER, ключRun, L"ZELK", REG_SZ, w.c_str(),
                  static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
}

// Every test leaves the Run value as it found it.
class Автозапуск : public ::testing::Test {
protected:
  void SetUp() override {
    было_ = значение();
    забратьОблако();
  }
  void TearDown() override {
    // gtest runs TearDown after a failed ASSERT too, so a test may stop halfway.
    if (было_)
      задатьЗначение(*было_);
    else
      EXPECT_TRUE(автозапускВыключить());
  }
  std::optional<std::string> было_;
};

TEST_F(Автозапуск, ЗначениеНазываетЗначокИлиСебя) {
  const std::string свой = win::свойПуть();
  const std::string рядом = win::каталогПути(свой) + "\\zelk-tray.exe";
  // Clears a leftover neighbour, so the first check sees the fallback to this program's own path.
  DeleteFileW(win::шир(рядом).c_str());
  EXPECT_EQ(значениеАвтозапуска().value_or(""), "\"" + свой + "\" tray");
  { std::ofstream(std::filesystem::path(win::шир(рядом))) << "x"; }
  // A file holding just "x" is enough to switch the value to the neighbour.
  EXPECT_EQ(значениеАвтозапуска().value_or(""), "\"" + рядом + "\" tray");
  DeleteFileW(win::шир(рядом).c_str());
}

TEST_F(Автозапуск, ВключитьВыключить) {
  ASSERT_TRUE(автозапускВключить());
  EXPECT_TRUE(автозапускВключён());
  EXPECT_EQ(значение(), значениеАвтозапуска().value());
  ASSERT_TRUE(автозапускВыключить());
  EXPECT_FALSE(автозапускВключён());
  EXPECT_FALSE(значение());
  // Off when already off is still a success.
  EXPECT_TRUE(автозапускВыключить());
}

TEST_F(Автозапуск, УстаревшаяЗаписьИсправляетсяУдалённаяНет) {
  задатьЗначение("\"C:\\old\\zelk.exe\" tray");
  автозапускОбновитьЕслиНадо();
  EXPECT_EQ(значение(), значениеАвтозапуска().value());
  const auto строки = забратьОблако();
  // Exactly one line is expected, which holds because SetUp already took away the lines left by
  // earlier tests.
  ASSERT_EQ(строки.size(), 1u);
  // Skips the first 21 characters, which precede the message in the journal line.
  EXPECT_EQ(строки[0].substr(21), "автозапуск: запись обновлена на запуск без окна");

  автозапускОбновитьЕслиНадо(); // already right: nothing to say
  EXPECT_TRUE(забратьОблако().empty());

  // Refreshing corrects an existing value but must not create a missing one, or it would undo a
  // switch-off.
  ASSERT_TRUE(автозапускВыключить());
  автозапускОбновитьЕслиНадо();
  EXPECT_FALSE(значение());
}

TEST_F(Автозапуск, ПоУмолчаниюОдинРазИНеПротивВоли) {
  // The directories are declared before the variables that point to them, so they are destroyed
  // after them.
  ВременныйКаталог дом, записи;
  Переменная appdata("APPDATA", дом.путь()), zapisi("ZELK_ZAPISI", записи.путь());
  ASSERT_TRUE(автозапускВыключить());
  автозапускПоУмолчанию();
  EXPECT_TRUE(автозапускВключён());
  EXPECT_TRUE(loadState().АвтозапускРешён());
  EXPECT_NE(прочестьФайл(записи.путь() + "\\powershell.jsonl").find("запускаться вместе с Windows"),
            std::string::npos);

  // The user switched it off in the tray (the question is settled): a later
  // connect leaves it off.
  ASSERT_TRUE(автозапускВыключить());
  // The Run value is absent again, just as before the first call, so only the remembered decision
  // can keep autostart off.
  автозапускПоУмолчанию();
  EXPECT_FALSE(автозапускВключён());
}

} // namespace
