/*
 * Checks the limit on automatic restarts: at most three within an hour. Решить takes the earlier
 * moments and the current one, and returns the permission with the list to carry on. Записать and
 * Разобрать turn that list into comma-separated text and back.
 */
#include "vozrozhdenie/vozrozhdenie.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct СлучайРешения {
  const char *что;
  std::vector<std::int64_t> прежние;
  bool можно;
  // When allowed, the kept moments plus the current one; when refused, the current one is not
  // added, so refusals do not lengthen the wait.
  std::vector<std::int64_t> дальше;
};

// Seconds, fixed so the hour's edge can be hit exactly: сейчас - 3600 is dropped, сейчас - 3000
// still counts.
constexpr std::int64_t сейчас = 1'800'000'000;

} // namespace

TEST(Возрождение, ТриЗаЧасПотомНичего) {
  const СлучайРешения случаи[] = {
      {"первый сбой", {}, true, {сейчас}},
      {"третий", {сейчас - 600, сейчас - 300}, true, {сейчас - 600, сейчас - 300, сейчас}},
      {"четвёртый за час",
       {сейчас - 3000, сейчас - 600, сейчас - 300},
       false,
       {сейчас - 3000, сейчас - 600, сейчас - 300}},
      // Restarts older than an hour are forgotten, exactly at the hour too.
      {"старые забыты", {сейчас - 7200, сейчас - 3600, сейчас - 300}, true, {сейчас - 300, сейчас}},
      // A clock set back must not open the limit again.
      {"из будущего",
       {сейчас + 100, сейчас + 200, сейчас + 300},
       false,
       {сейчас + 100, сейчас + 200, сейчас + 300}},
  };
  for (const auto &с : случаи) {
    const auto р = vozrozhdenie::Решить(с.прежние, сейчас);
    EXPECT_EQ(р.можно, с.можно) << с.что;
    EXPECT_EQ(р.моменты, с.дальше) << с.что;
  }
}

TEST(Возрождение, МоментыЧерезКоманднуюСтроку) {
  const std::vector<std::int64_t> моменты = {1'800'000'000, 1'800'000'600};
  EXPECT_EQ(vozrozhdenie::Разобрать(vozrozhdenie::Записать(моменты)), моменты);
  EXPECT_EQ(vozrozhdenie::Записать({}), "");
  // Pieces that are not a positive whole number fitting 64 bits are dropped and the rest kept; "7
  // " fails because of its blank.
  const struct {
    const char *текст;
    std::vector<std::int64_t> моменты;
  } разборы[] = {
      {"", {}},
      {"12,x,-5,0,34", {12, 34}},
      {"12,,34,", {12, 34}},
      {"99999999999999999999999", {}},
      {"7 ,8", {8}},
  };
  for (const auto &р : разборы) EXPECT_EQ(vozrozhdenie::Разобрать(р.текст), р.моменты) << р.текст;
}
