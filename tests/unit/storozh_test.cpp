/*
 * Checks how a gateway address is derived from raw binary addresses, and how counters turn the
 * verdicts of successive passes into a decision to reconnect. The counters carry state from call
 * to call, so the order of calls is part of each expectation.
 */
#include "storozh/storozh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds an address byte by byte, since a string made from a plain literal would end at the first
// zero byte.
std::string байты(std::initializer_list<int> б) {
  std::string т;
  for (int x : б) т.push_back(static_cast<char>(x));
  return т;
}

} // namespace

TEST(Сторож, Шлюз) {
  // Sixteen bytes without the IPv4 prefix: skipped, so a list with nothing else gives an empty
  // gateway.
  const std::string v6 = байты({0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2});
  const std::string отображённый = байты({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 77, 3, 9});
  // Ten zero bytes but no 0xFF pair: an ordinary IPv6 address, not IPv4.
  const std::string почти = байты({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFE, 10, 77, 3, 9});
  const struct {
    std::vector<std::string> адреса;
    std::string шлюз;
  } случаи[] = {
      {{}, ""},
      {{v6}, ""},
      {{байты({10, 77, 200, 14})}, "10.77.200.1"},
      {{v6, байты({192, 168, 255, 254})}, "192.168.255.1"},
      {{отображённый}, "10.77.3.1"},
      {{почти}, ""},
      {{байты({1, 2, 3})}, ""},
      {{байты({10, 1, 1, 5}), байты({10, 2, 2, 5})}, "10.1.1.1"},
  };
  for (const auto &с : случаи) EXPECT_EQ(storozh::Шлюз(с.адреса), с.шлюз) << с.шлюз;
}

TEST(Сторож, Счётчики) {
  // Each row: verdicts of passes in a row, and after which of them to reconnect.
  const struct {
    const char *что;
    // 0 is a healthy pass, 1 a route mismatch, 2 silence. Two mismatches or three silences in a
    // row ask for a reconnect, and the count then restarts.
    std::vector<int> вердикты;
    std::vector<bool> переподключить;
  } случаи[] = {
      {"два расхождения маршрута", {1, 1}, {false, true}},
      {"расхождение, затем здоровый проход", {1, 0, 1}, {false, false, false}},
      {"три тишины", {2, 2, 2}, {false, false, true}},
      {"тишина между расхождениями сбрасывает маршрут", {1, 2, 1}, {false, false, false}},
      {"расхождение между тишинами сбрасывает тишину", {2, 2, 1, 2}, {false, false, false, false}},
      {"после починки счёт начинается заново", {1, 1, 1, 1}, {false, true, false, true}},
      {"шесть тишин — две починки", {2, 2, 2, 2, 2, 2}, {false, false, true, false, false, true}},
  };
  for (const auto &с : случаи) {
    // Fresh counters for each row, or one row's leftovers would shift the next.
    storozh::Счётчики сч;
    std::vector<bool> вышло;
    for (int в : с.вердикты) вышло.push_back(сч.Учесть(в));
    EXPECT_EQ(вышло, с.переподключить) << с.что;
  }
}

TEST(Сторож, ТуннельУпалСбрасываетТолькоМаршрут) {
  storozh::Счётчики сч;
  EXPECT_FALSE(сч.Учесть(1));
  EXPECT_FALSE(сч.Учесть(2));
  EXPECT_FALSE(сч.Учесть(2));
  сч.ТуннельУпал();
  // The silences had already cleared this count; the calls at the end test the reset itself.
  EXPECT_EQ(сч.маршрут, 0);
  EXPECT_EQ(сч.тишина, 2);
  // The third silence in a row, counted across the fall of the tunnel.
  EXPECT_TRUE(сч.Учесть(2));
  EXPECT_FALSE(сч.Учесть(1));
  сч.ТуннельУпал();
  EXPECT_FALSE(сч.Учесть(1)); // the count through the fallen tunnel is gone
}
