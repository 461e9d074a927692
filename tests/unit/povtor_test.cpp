/*
 * Checks when a request may be repeated: GET and HEAD, spelled exactly so, may be repeated even
 * after they were sent, while the POST, PUT and DELETE cases may be repeated only if the request
 * has not gone out yet.
 */
#include "povtor/povtor.h"

#include <string_view>

#include <gtest/gtest.h>

TEST(Повтор, Можно) {
  const struct {
    std::string_view метод;
    bool отправлен;
    bool можно;
  } случаи[] = {
      {"GET", true, true},
      {"GET", false, true},
      {"HEAD", true, true},
      {"HEAD", false, true},
      {"POST", true, false},
      {"POST", false, true},
      {"PUT", true, false},
      {"PUT", false, true},
      {"DELETE", true, false},
      {"DELETE", false, true},
      {"PATCH", true, false},
      {"", true, false},
      // Methods come in upper case; anything else is not one of the two.
      {"get", true, false},
      {"GET ", true, false},
      {"GETS", true, false},
      {"HEA", true, false},
  };
  for (const auto &с : случаи)
    EXPECT_EQ(povtor::Можно(с.метод, с.отправлен), с.можно) << с.метод << " " << с.отправлен;
}
