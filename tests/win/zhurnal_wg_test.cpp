// The tail of WireGuard's log, from the WireGuard stand-in to the stand-in service.
#include <gtest/gtest.h>

#include <fstream>

#include "po_adresu.h"
#include "podstavnoy.h"
#include "vremenno.h"
#include "zhurnal_wg_windows.h"

namespace {

using podstavnoy::json;
using podstavnoy::управление;

TEST(ЖурналWG, КакиеСтрокиОстаются) {
  // Own and foreign lines alternate, so the order of filtering and cutting shows: the last 40 of
  // these 200 raw lines hold only 20 own ones, while the case expects 40.
  std::string сто;
  std::vector<std::string> последние;
  for (int i = 1; i <= 100; ++i) {
    const std::string с = "2026-12-15 10:00:00.000: [TUN] [zelk] строка " + std::to_string(i);
    сто += с + "\r\n" + "2026-12-15 10:00:00.000: [TUN] [drugoy] шум\r\n";
    // Keeps 61 to 100, the forty newest, oldest first and without the "\r\n" they have in the
    // input.
    if (i > 60) последние.push_back(с);
  }
  const struct {
    const char *что;
    std::string вывод;
    std::vector<std::string> строки;
  } случаи[] = {
      {"пусто", "", {}},
      {"чужие строки", "[TUN] [drugoy] старт\r\n[TUN] [Zelk] другой регистр\r\n", {}},
      {"свои и менеджера, обрезанные",
       "  [MGR] служба запущена \r\n[TUN] [drugoy] x\r\n\t[TUN] [zelk] рукопожатие\r\n",
       {"[MGR] служба запущена", "[TUN] [zelk] рукопожатие"}},
      {"без конца строки", "[TUN] [zelk] последняя", {"[TUN] [zelk] последняя"}},
      {"сто своих — последние сорок", сто, последние},
  };
  for (const auto &с : случаи) EXPECT_EQ(строкиЖурналаWG(с.вывод), с.строки) << с.что;
}

// WireGuard's stand-in prints the log of the test's own record directory.
class ЖурналWGНаСервере : public ::testing::Test {
protected:
  void SetUp() override {
    podstavnoy::сбросить();
    ASSERT_FALSE(управление("GET", "/faults").is_null()) << "the stand-in is not running";
    запомнитьБазу("");
  }
  void TearDown() override { podstavnoy::сбросить(); }

  void положить(const std::string &имя, const std::string &текст) {
    // Binary mode keeps each "\r\n" as given; text mode would turn it into "\r\r\n".
    std::ofstream(std::filesystem::path(win::шир(записи.путь() + "\\" + имя)), std::ios::binary)
        << текст;
  }
  // Events go in the background: wait for the stand-in to see one.
  static json ждатьЖурнала() {
    json журналы;
    // At most 200 polls 50 ms apart, about 10 s. On timeout the empty list is returned, so callers
    // check the size before they index it.
    for (int i = 0; i < 200; ++i) {
      журналы = управление("GET", "/logs")["logs"];
      if (!журналы.empty()) break;
      Sleep(50);
    }
    return журналы;
  }

  // The directories stand before the variables because members are built in declaration order, and
  // both variables take their paths from them.
  ВременныйКаталог дом, записи;
  Переменная appdata{"APPDATA", дом.путь()};
  Переменная zapisi{"ZELK_ZAPISI", записи.путь()};
};

TEST_F(ЖурналWGНаСервере, СтоСвоихСтрокУходятПоследнимиСорока) {
  std::string лог;
  std::string ожидается;
  for (int i = 1; i <= 100; ++i) {
    const std::string с = "[TUN] [zelk] строка " + std::to_string(i);
    лог += "[TUN] [drugoy] шум\r\n" + с + "\r\n";
    // The newline goes only between lines: the detail has bare "\n" separators and none at the
    // end, though the log uses "\r\n".
    if (i > 60) ожидается += (ожидается.empty() ? "" : "\n") + с;
  }
  положить("wireguard-log.txt", лог);
  отправитьЖурналWG(7);
  const json журналы = ждатьЖурнала();
  ASSERT_EQ(журналы.size(), 1u);
  const json &тело = журналы[0]["body"];
  EXPECT_EQ(тело["event"], "wg_dumplog");
  EXPECT_EQ(тело["level"], "error");
  EXPECT_EQ(тело["usi"], 7);
  EXPECT_EQ(тело["detail"], ожидается);
}

TEST_F(ЖурналWGНаСервере, БезСвоихСтрокНичегоНеУходит) {
  положить("wireguard-log.txt", "[TUN] [drugoy] шум\r\n");
  отправитьЖурналWG(7);
  // Absence gives nothing to poll for, and ждатьЖурнала would spend its full 10 s here, so a fixed
  // pause gives a background send time to show up.
  Sleep(1500);
  EXPECT_TRUE(управление("GET", "/logs")["logs"].empty());
}

TEST_F(ЖурналWGНаСервере, СбойБезВывода) {
  положить("wireguard-log.txt", "[TUN] [zelk] не дойдёт\r\n");
  // With this file and no "wireguard-dumplog.out", the own line in the log is not sent; a warning
  // with some non-empty detail goes instead.
  положить("wireguard-dumplog.exit", "1");
  отправитьЖурналWG(7);
  const json журналы = ждатьЖурнала();
  ASSERT_EQ(журналы.size(), 1u);
  const json &тело = журналы[0]["body"];
  EXPECT_EQ(тело["event"], "wg_dumplog_failed");
  EXPECT_EQ(тело["level"], "warn");
  EXPECT_EQ(тело["usi"], 7);
  EXPECT_FALSE(тело["detail"].get<std::string>().empty());
}

TEST_F(ЖурналWGНаСервере, СбойСВыводомВсёЖеЧитается) {
  положить("wireguard-dumplog.exit", "1");
  // Output decides over the exit code: the same "1" as in the test above, but with a readable
  // line, gives the ordinary event.
  положить("wireguard-dumplog.out", "[MGR] сломался на полуслове\r\n");
  отправитьЖурналWG(7);
  const json журналы = ждатьЖурнала();
  ASSERT_EQ(журналы.size(), 1u);
  EXPECT_EQ(журналы[0]["body"]["event"], "wg_dumplog");
  EXPECT_EQ(журналы[0]["body"]["detail"], "[MGR] сломался на полуслове");
}

} // namespace
