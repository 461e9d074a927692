#include "podbor/podbor.h"

#include <gtest/gtest.h>

TEST(Подбор, Медленно) {
  const struct {
    std::int64_t мс;
    bool медленно;
  } случаи[] = {{-1, true}, {0, false}, {48, false}, {300, false}, {301, true}, {5000, true}};
  for (const auto &с : случаи) EXPECT_EQ(podbor::Медленно(с.мс), с.медленно) << с.мс;
}

TEST(Подбор, ОМедленной) {
  // The advice comes on the third slow pass in a row and not again in the same spell.
  const struct {
    int подряд;
    bool советовали, совет;
  } случаи[] = {{0, false, false}, {2, false, false}, {3, false, true},
                {4, false, true},  {3, true, false},  {7, true, false}};
  for (const auto &с : случаи) {
    EXPECT_EQ(podbor::ОМедленной(с.подряд, с.советовали), с.совет) << с.подряд << с.советовали;
  }
}
