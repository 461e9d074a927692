#include "kachestvo/kachestvo.h"

#include <gtest/gtest.h>

#include <vector>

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

TEST(Качество, Оценка) {
  const struct {
    std::int64_t отклик, потери;
    const char *слово;
  } случаи[] = {
      {79, 0, "отличное"},
      {80, 0, "хорошее"},
      {199, 0, "хорошее"},
      {200, 0, "среднее"},
      {499, 0, "среднее"},
      {500, 0, "медленное"},
      {0, 0, "отличное"},
      {5000, 0, "медленное"},
      // Loss above 20 % wins over a fast answer; 20 % itself does not.
      {10, 21, "нестабильно"},
      {10, 20, "отличное"},
      {600, 100, "нестабильно"},
      // No answer wins over everything.
      {-1, 0, "нет ответа"},
      {-1, 100, "нет ответа"},
  };
  for (const auto &с : случаи)
    EXPECT_EQ(kachestvo::Оценка(с.отклик, с.потери), с.слово) << с.отклик << " " << с.потери;
}

TEST(Качество, Плохо) {
  const struct {
    std::int64_t отклик, потери;
    bool плохо;
  } случаи[] = {
      {300, 0, false}, {301, 0, true}, {300, 10, false},
      {0, 11, true},   {-1, 0, false}, {-1, 11, true},
  };
  for (const auto &с : случаи)
    EXPECT_EQ(kachestvo::Плохо(с.отклик, с.потери), с.плохо) << с.отклик << " " << с.потери;
}

// The slow-link watch over a run of passes: which pass brings the advice.
TEST(Качество, СчётчикМедленных) {
  const struct {
    const char *что;
    std::vector<bool> проходы; // bad or not
    std::vector<int> совет;    // the passes (from 0) that return true
    int медленныхВКонце;
  } случаи[] = {
      {"три плохих подряд — совет один раз", {true, true, true, true, true}, {2}, 5},
      {"хороший сбрасывает счёт", {true, true, false, true, true}, {}, 2},
      {"после хорошего снова три — совета уже не было, он приходит",
       {true, false, true, true, true},
       {4},
       3},
      {"совет дан — больше не повторяется, даже после хорошего",
       {true, true, true, false, true, true, true},
       {2},
       3},
      {"хорошие проходы", {false, false, false}, {}, 0},
  };
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.что);
    kachestvo::Счётчик сч;
    std::vector<int> совет;
    for (size_t i = 0; i < с.проходы.size(); ++i)
      if (сч.Учесть(с.проходы[i])) совет.push_back(static_cast<int>(i));
    EXPECT_EQ(совет, с.совет);
    EXPECT_EQ(сч.медленных, с.медленныхВКонце);
  }
  // A reset (the pick button, or the tunnel going down) lets the advice come again.
  kachestvo::Счётчик сч;
  for (int i = 0; i < 3; ++i) (void)сч.Учесть(true);
  EXPECT_TRUE(сч.посоветовано);
  сч.Сброс();
  EXPECT_EQ(сч.медленных, 0);
  EXPECT_FALSE(сч.посоветовано);
  EXPECT_FALSE(сч.Учесть(true));
  EXPECT_FALSE(сч.Учесть(true));
  EXPECT_TRUE(сч.Учесть(true));
}
