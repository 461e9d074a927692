#include "kachestvo/kachestvo.h"

#include <gtest/gtest.h>

TEST(Качество, Скорость) {
  const struct {
    double байтВСекунду;
    std::string текст;
  } случаи[] = {
      {0, "0 Б/с"},
      {512.4, "512 Б/с"},
      // Rounded up to 1024 but still below a kilobyte: the unit follows the value.
      {1023.6, "1024 Б/с"},
      {1024, "1 КБ/с"},
      {1536, "2 КБ/с"},
      {300 * 1024, "300 КБ/с"},
      {1048575, "1024 КБ/с"},
      {1048576, "1.0 МБ/с"},
      {2.5 * 1048576, "2.5 МБ/с"},
      {1048576.0 * 1500, "1500.0 МБ/с"},
  };
  for (const auto &с : случаи)
    EXPECT_EQ(kachestvo::Скорость(с.байтВСекунду), с.текст) << с.байтВСекунду;
}
