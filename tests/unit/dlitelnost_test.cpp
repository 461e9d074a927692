#include "dlitelnost/dlitelnost.h"

#include <cstdint>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(Длительность, Словами) {
  const struct {
    std::chrono::nanoseconds d;
    std::string текст;
  } случаи[] = {
      {0s, "0 с"},
      {-5s, "0 с"},
      {-2h, "0 с"},
      {999ms, "0 с"},
      {59900ms, "59 с"},
      {60s, "1 мин"},
      {59min + 59s, "59 мин"},
      {1h, "1:00"},
      {61min, "1:01"},
      {2h + 5min + 59s, "2:05"},
      {23h + 59min + 59s, "23:59"},
      {24h, "1 д 0 ч"},
      {25h + 30min, "1 д 1 ч"},
      {49h + 59min, "2 д 1 ч"},
      {24h * 400 + 3h, "400 д 3 ч"},
  };
  for (const auto &с : случаи) EXPECT_EQ(dlitelnost::Словами(с.d), с.текст) << с.d.count() << " нс";
}

TEST(Длительность, Давно) {
  const struct {
    std::int64_t секунд;
    std::string текст;
  } случаи[] = {
      {0, "0 с назад"},       {59, "59 с назад"},    {60, "1 мин назад"},
      {3599, "59 мин назад"}, {3600, "1 ч назад"},   {7199, "1 ч назад"},
      {86399, "23 ч назад"},  {86400, "1 дн назад"}, {86400 * 30 + 86399, "30 дн назад"},
  };
  for (const auto &с : случаи) EXPECT_EQ(dlitelnost::давно(с.секунд), с.текст) << с.секунд;
}
