// Host names through the system's resolver, in the build tree's namespace: its
// hosts file gives the service's named hosts their loopback addresses and
// localhost both of its own; any other name has none.
#include "win/imena.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "nastroyki.h"

namespace {

TEST(Имена, АдресИлиИмя) {
  const struct {
    const char *хост;
    bool адрес;
  } случаи[] = {
      {"127.0.0.5", true},       {"::1", true}, {"fe80::1", true}, {"zelk.test", false},
      {"bill.zelk.test", false}, {"", false},
  };
  for (const auto &с : случаи) EXPECT_EQ(win::адресЛи(с.хост), с.адрес) << с.хост;
}

TEST(Имена, АдресаИмени) {
  const std::string домен = nastroyki::Домен;
  const auto bill = win::адресаИмени("bill." + домен, "443");
  ASSERT_TRUE(bill) << bill.error().Текст();
  EXPECT_EQ(*bill, std::vector<std::string>{"127.0.0.3"});

  // Both families, IPv6 written without brackets.
  const auto свой = win::адресаИмени("localhost", "443");
  ASSERT_TRUE(свой) << свой.error().Текст();
  EXPECT_NE(std::find(свой->begin(), свой->end(), "127.0.0.1"), свой->end());
  EXPECT_NE(std::find(свой->begin(), свой->end(), "::1"), свой->end());

  EXPECT_FALSE(win::адресаИмени("nosuch." + домен, "443"));
}

} // namespace
