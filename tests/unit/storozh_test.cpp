#include "storozh/storozh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string байты(std::initializer_list<int> б) {
  std::string т;
  for (int x : б) т.push_back(static_cast<char>(x));
  return т;
}

} // namespace

TEST(Сторож, Шлюз) {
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
