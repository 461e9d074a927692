#include "srok/srok.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr int Час = 3600;

// The moment that reads as the given local date and time in a zone offset east of UTC.
srok::Момент местное(int г, unsigned м, unsigned д, int ч, int мин, int смещение) {
  using namespace std::chrono;
  const sys_days день{year(г) / month(м) / day(д)};
  const std::int64_t utc = день.time_since_epoch().count() * 86400LL + ч * 3600 + мин * 60;
  return {utc - смещение, смещение};
}

struct СлучайСрока {
  std::string дата;
  srok::Момент сейчас;
  std::int64_t дней;
  bool прочитано;
};

void проверить(const СлучайСрока &с) {
  const auto о = srok::ДнейДо(с.дата, с.сейчас);
  EXPECT_EQ(о.прочитано, с.прочитано)
      << с.дата << " @" << с.сейчас.секунды << "+" << с.сейчас.смещение;
  EXPECT_EQ(о.дней, с.дней) << с.дата << " @" << с.сейчас.секунды << "+" << с.сейчас.смещение;
}

} // namespace

TEST(Срок, ДнейДо) {
  const auto утро = местное(2025, 3, 11, 9, 15, 3 * Час);
  const СлучайСрока случаи[] = {
      {"2025-03-11", утро, 0, true},
      {"2025-03-12", утро, 1, true},
      {"2025-03-10", утро, -1, true},
      {"2025-04-10", утро, 30, true},
      {"2024-03-11", утро, -365, true},
      {"2026-03-11", утро, 365, true},
      {"2028-02-29", утро, 1085, true},
      // Only the date of a full timestamp counts, whatever its time and zone.
      {"2025-03-12T23:59:59Z", утро, 1, true},
      {"2025-03-12T00:00:00+05:00", утро, 1, true},
      {"2025-03-12 какой-то хвост", утро, 1, true},
      // Late at night and just after midnight are the same day.
      {"2025-03-12", местное(2025, 3, 11, 23, 59, 3 * Час), 1, true},
      {"2025-03-12", местное(2025, 3, 11, 0, 0, 3 * Час), 1, true},
  };
  for (const auto &с : случаи) проверить(с);
}

TEST(Срок, ПоясСейчасРешаетКакойСегодняДень) {
  // 2025-03-10 22:30 UTC is already 2025-03-11 in Moscow and still 2025-03-10 in UTC.
  const std::int64_t поздно = местное(2025, 3, 10, 22, 30, 0).секунды;
  // 2025-03-11 03:00 UTC is still 2025-03-10 in New York (UTC−5).
  const std::int64_t рано = местное(2025, 3, 11, 3, 0, 0).секунды;
  const СлучайСрока случаи[] = {
      {"2025-03-11", {поздно, 3 * Час}, 0, true},
      {"2025-03-11", {поздно, 0}, 1, true},
      {"2025-03-11", {рано, -5 * Час}, 1, true},
      {"2025-03-11", {рано, 0}, 0, true},
      // Before 1970 the day must still be counted down, not toward zero.
      {"1970-01-01", {-Час, 0}, 1, true},
      {"1970-01-01", {-Час, 2 * Час}, 0, true},
      {"1969-12-31", {0, -Час}, 0, true},
  };
  for (const auto &с : случаи) проверить(с);
}

TEST(Срок, НечитаемаяДата) {
  const auto сейчас = местное(2025, 3, 11, 12, 0, 0);
  const std::string случаи[] = {
      "",
      "2025-03-1",  // nine characters
      "2025-02-29", // not a leap year
      "2025-04-31",
      "2025-13-01",
      "2025-00-10",
      "2025-01-00",
      "2025-3-11x",
      "2025/03/11",
      "+025-03-11",
      " 2025-03-11",
      "20250311AB",
      "абвгдежзий",
      std::string("2025-03-1\0", 10),
  };
  for (const auto &дата : случаи) проверить({дата, сейчас, 0, false});
}

TEST(Срок, КрайниеМоментыНеПереполняются) {
  using L = std::numeric_limits<std::int64_t>;
  const auto далеко = srok::ДнейДо("2025-03-11", {L::max(), 14 * Час});
  EXPECT_TRUE(далеко.прочитано);
  EXPECT_LT(далеко.дней, -100'000'000'000'000LL);
  const auto давно = srok::ДнейДо("2025-03-11", {L::min(), -12 * Час});
  EXPECT_TRUE(давно.прочитано);
  EXPECT_GT(давно.дней, 100'000'000'000'000LL);
}
