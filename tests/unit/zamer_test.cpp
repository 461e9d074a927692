#include "zamer/zamer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

const zamer::Миг t0 = zamer::Миг{} + 1000s;
constexpr std::int64_t МиБ = 1048576;

} // namespace

TEST(Замер, Мбит) {
  const struct {
    std::int64_t байт;
    std::chrono::nanoseconds за;
    double мбит;
  } случаи[] = {
      {1000000, 1s, 8},  {125000, 1s, 1},     {12500000, 2s, 50}, {1000000, 500ms, 16},
      {1, 1s, 8e-6},     {0, 1s, 0},          {-5, 1s, 0},        {1000000, 0ns, 0},
      {1000000, -1s, 0}, {1000000, 1ns, 8e9},
  };
  for (const auto &с : случаи)
    EXPECT_DOUBLE_EQ(zamer::Мбит(с.байт, с.за), с.мбит) << с.байт << " " << с.за.count();
}

TEST(Замер, РазмерОтдачи) {
  const struct {
    double приём;
    std::int64_t мб;
  } случаи[] = {
      {100, 15}, {5, 1},    {200, 24}, {0, 24},     {-3, 24},
      {6.4, 1},  {12.8, 2}, {150, 23}, {153.6, 24}, {1e300, 24},
  };
  for (const auto &с : случаи) EXPECT_EQ(zamer::РазмерОтдачи(с.приём), с.мб) << с.приём;
}

TEST(Замер, ЧтениеПриёма) {
  // Reads of 1 MB at the times given (ms after the head): the first read at
  // 0.7 s or later starts the clock uncounted; the read at 5.7 s or later is
  // counted and ends the reading.
  const struct {
    std::vector<int> мс;
    size_t прочитано; // reads until the stop (all when it never comes)
    std::int64_t засчитано;
    zamer::Миг началоСчёта;
    double мбит; // at 6.5 s
  } случаи[] = {
      {{100, 300, 699, 700, 2000, 5699, 5700, 6000},
       7,
       3000000,
       t0 + 700ms,
       zamer::Мбит(3000000, 5800ms)},
      // Everything within the warm-up: all bytes over the whole time.
      {{100, 200, 650}, 3, 0, zamer::Миг{}, zamer::Мбит(3000000, 6500ms)},
      // One read after the warm-up: the clock started, nothing counted.
      {{100, 900}, 2, 0, t0 + 900ms, zamer::Мбит(2000000, 6500ms)},
      // The first read only after the end.
      {{6000, 6100}, 1, 0, t0 + 6000ms, zamer::Мбит(1000000, 6500ms)},
  };
  for (const auto &с : случаи) {
    zamer::Чтение ч{.t0 = t0};
    size_t прочитано = 0;
    for (const int мс : с.мс) {
      ++прочитано;
      if (!ч.Учесть(1000000, t0 + std::chrono::milliseconds(мс))) break;
    }
    SCOPED_TRACE(с.мс.size());
    EXPECT_EQ(прочитано, с.прочитано);
    EXPECT_EQ(ч.всего, static_cast<std::int64_t>(прочитано) * 1000000);
    EXPECT_EQ(ч.засчитано, с.засчитано);
    EXPECT_EQ(ч.началоСчёта, с.началоСчёта);
    EXPECT_DOUBLE_EQ(ч.Скорость(t0 + 6500ms), с.мбит);
  }
}

TEST(Замер, ПотокБайтыСНуляНаКаждомЧтении) {
  auto п = zamer::НовыйПоток(700, t0);
  std::vector<unsigned char> буфер(300, 0xEE);
  ASSERT_EQ(п.Read(буфер, t0), 300u);
  for (size_t i = 0; i < 300; ++i) ASSERT_EQ(буфер[i], i % 256) << i;
  буфер.assign(300, 0xEE);
  ASSERT_EQ(п.Read(буфер, t0), 300u);
  EXPECT_EQ(буфер[0], 0);
  EXPECT_EQ(буфер[255], 255);
  EXPECT_EQ(буфер[256], 0);
  // The last read is short and leaves the rest of the buffer alone.
  буфер.assign(300, 0xEE);
  ASSERT_EQ(п.Read(буфер, t0), 100u);
  EXPECT_EQ(буфер[99], 99);
  EXPECT_EQ(буфер[100], 0xEE);
  EXPECT_EQ(п.Отправлено, 700);
  EXPECT_EQ(п.осталось, 0);
  EXPECT_EQ(п.Read(буфер, t0), 0u);
  EXPECT_EQ(п.Отправлено, 700);
}

TEST(Замер, ПотокРазгон) {
  // 5 MiB read a MiB a second: the read that reaches 2 MiB starts the clock
  // and is not counted; the three after it are.
  auto п = zamer::НовыйПоток(5 * МиБ, t0);
  std::vector<unsigned char> буфер(МиБ);
  for (int i = 1; i <= 5; ++i) {
    ASSERT_EQ(п.Read(буфер, t0 + i * 1s), static_cast<size_t>(МиБ));
    if (i == 1) {
      EXPECT_EQ(п.началоСчёта, zamer::Миг{});
    }
  }
  EXPECT_EQ(п.началоСчёта, t0 + 2s);
  EXPECT_EQ(п.послеРазгона, 3 * МиБ);
  EXPECT_DOUBLE_EQ(п.Скорость(t0 + 6s), zamer::Мбит(3 * МиБ, 4s));
}

TEST(Замер, ПотокБезДанныхПослеРазгона) {
  // Everything within the warm-up: rated by all bytes over the whole time.
  const struct {
    std::int64_t размер, кусок;
    bool часыПошли;
  } случаи[] = {{2 * МиБ, 2 * МиБ, true}, {МиБ, 65536, false}, {3 * МиБ, 3 * МиБ, true}};
  for (const auto &с : случаи) {
    auto п = zamer::НовыйПоток(с.размер, t0);
    std::vector<unsigned char> буфер(static_cast<size_t>(с.кусок));
    while (п.Read(буфер, t0 + 1s) > 0) {
    }
    EXPECT_EQ(п.началоСчёта != zamer::Миг{}, с.часыПошли) << с.размер;
    EXPECT_EQ(п.послеРазгона, 0) << с.размер;
    EXPECT_DOUBLE_EQ(п.Скорость(t0 + 4s), zamer::Мбит(с.размер, 4s)) << с.размер;
  }
}

TEST(Замер, Строкой) {
  const struct {
    std::chrono::nanoseconds отклик;
    double приём, отдача;
    const char *текст;
  } случаи[] = {
      {48900us, 95.6, 0, "Приём 96 Мбит/с · отклик 48 мс"},
      {48900us, 95.6, 40.4, "Приём 96 Мбит/с · отдача 40 Мбит/с · отклик 48 мс"},
      {0ns, 95.4, 40.4, "Приём 95 Мбит/с · отдача 40 Мбит/с"},
      {1ns, 10, 0, "Приём 10 Мбит/с · отклик 0 мс"},
      {48900us, 0, 40, "Замер не удался"},
      {0ns, 0, 0, "Замер не удался"},
      {0ns, -1, 0, "Замер не удался"},
  };
  for (const auto &с : случаи) {
    const zamer::Скорость с2{.Отклик = с.отклик, .Приём = с.приём, .Отдача = с.отдача};
    EXPECT_EQ(с2.Строкой(), с.текст) << с.приём;
  }
}
