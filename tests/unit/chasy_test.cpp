#include "chasy/chasy.h"

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

struct СлучайРазбора {
  std::string текст;
  std::optional<double> во;
  std::int64_t эпоха = 0;
};

} // namespace

TEST(Часы, Разобрать) {
  const СлучайРазбора случаи[] = {
      {"60", 60.0, 0},
      {"1", 1.0, 0},
      {"2.5", 2.5, 0},
      {"48@1765000000", 48.0, 1765000000},
      {"10000", 10000.0, 0},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"0.5", std::nullopt},
      {"-3", std::nullopt},
      {"10001", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"60x", std::nullopt},
      {"60@", std::nullopt},
      {"@1765000000", std::nullopt},
      {"60@-5", std::nullopt},
      {"60@17.5", std::nullopt},
      {"60@99999999999999999999999", std::nullopt},
      {" 60", std::nullopt},
  };
  for (const auto &с : случаи) {
    const auto у = chasy::Разобрать(с.текст);
    ASSERT_EQ(у.has_value(), с.во.has_value()) << "«" << с.текст << "»";
    if (!у) continue;
    EXPECT_DOUBLE_EQ(у->во, *с.во) << с.текст;
    EXPECT_EQ(у->эпоха, с.эпоха) << с.текст;
  }
}

TEST(Часы, УскорениеОтЭпохи) {
  // Two processes given one epoch agree: the moment depends on the real time alone.
  EXPECT_EQ(chasy::Ускорить(1000, 1000, 60), 1000);
  EXPECT_EQ(chasy::Ускорить(1010, 1000, 60), 1600);
  EXPECT_EQ(chasy::Ускорить(1010, 1000, 1), 1010);
  EXPECT_EQ(chasy::Ускорить(990, 1000, 2), 980);
}

TEST(Часы, БыстрыеЧасыКороткоСпят) {
  using namespace std::chrono;
  chasy::Задать({.во = 100, .эпоха = 0});
  EXPECT_EQ(chasy::Реально(seconds(180)), milliseconds(1800));
  EXPECT_EQ(chasy::Реально(nanoseconds(0)), nanoseconds(0));
  const auto было = chasy::Монотонно();
  const auto реальноБыло = steady_clock::now();
  chasy::Спать(seconds(2)); // 20 ms of real time
  const auto прошлоЧасов = chasy::Монотонно() - было;
  const auto прошлоРеально = steady_clock::now() - реальноБыло;
  EXPECT_GE(прошлоЧасов, seconds(2));
  EXPECT_LT(прошлоРеально, seconds(1));
  // The wall clock runs at the same pace from the moment it was set.
  const auto стена = chasy::СекундыUnix();
  chasy::Спать(seconds(5));
  EXPECT_GE(chasy::СекундыUnix() - стена, 4);
  chasy::Задать({});
  EXPECT_EQ(chasy::Реально(seconds(3)), seconds(3));
}
