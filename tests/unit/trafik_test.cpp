#include "trafik/trafik.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

TEST(Трафик, Кратко) {
  const struct {
    std::int64_t байты;
    std::string текст;
  } случаи[] = {
      {0, "0 Б"},
      {-5, "0 Б"},
      {std::numeric_limits<std::int64_t>::min(), "0 Б"},
      {1, "1 Б"},
      {1023, "1023 Б"},
      {1024, "1.0 КБ"},
      {1536, "1.5 КБ"},
      // Just below a unit the rounding shows 1024.0 of the smaller one, not the next unit.
      {1048575, "1024.0 КБ"},
      {1048576, "1.0 МБ"},
      {1073741823, "1024.0 МБ"},
      {1073741824, "1.00 ГБ"},
      {1610612736, "1.50 ГБ"},
      {10737418240, "10.00 ГБ"},
      {std::numeric_limits<std::int64_t>::max(), "8589934592.00 ГБ"},
  };
  for (const auto &с : случаи) EXPECT_EQ(trafik::Кратко(с.байты), с.текст) << с.байты;
}
