#include "ikonka/ikonka.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Запись {
  int сторона; // 256 is written as 0
  int бит;
};

void положить(std::string &б, std::uint32_t н, int байт) {
  for (int i = 0; i < байт; ++i) б.push_back(static_cast<char>((н >> (8 * i)) & 0xFF));
}

// An icon file whose images are filler bytes of the size a 32-bit image of that side has.
std::string файл(const std::vector<Запись> &записи) {
  std::string б;
  положить(б, 0, 2);
  положить(б, 1, 2);
  положить(б, static_cast<std::uint32_t>(записи.size()), 2);
  std::size_t смещение = 6 + 16 * записи.size();
  std::string данные;
  for (const auto &з : записи) {
    const std::uint32_t размер = 40 + з.сторона * з.сторона * 4;
    положить(б, з.сторона == 256 ? 0 : з.сторона, 1);
    положить(б, з.сторона == 256 ? 0 : з.сторона, 1);
    положить(б, 0, 2);
    положить(б, 1, 2);
    положить(б, з.бит, 2);
    положить(б, размер, 4);
    положить(б, static_cast<std::uint32_t>(смещение), 4);
    смещение += размер;
    данные.append(размер, 'x');
  }
  return б + данные;
}

TEST(Иконка, РазборОглавления) {
  const std::string ico = файл({{16, 32}, {20, 32}, {24, 32}, {32, 32}});
  // The tray's own icon: four 32-bit images, 16 to 32 pixels, as many bytes as the program holds.
  EXPECT_EQ(ico.size(), 6 + 4 * 16 + (40 + 16 * 16 * 4) + (40 + 20 * 20 * 4) + (40 + 24 * 24 * 4) +
                            (40 + 32 * 32 * 4));
  const auto образы = ikonka::Разобрать(ico);
  ASSERT_TRUE(образы) << образы.error().Текст();
  ASSERT_EQ(образы->size(), 4u);
  EXPECT_EQ((*образы)[2].ширина, 24);
  EXPECT_EQ((*образы)[2].высота, 24);
  EXPECT_EQ((*образы)[2].бит, 32);
  EXPECT_EQ((*образы)[2].смещение, 6 + 4 * 16 + (40 + 16 * 16 * 4) + (40 + 20 * 20 * 4));
  EXPECT_EQ((*образы)[2].размер, 40u + 24 * 24 * 4);
  const auto большой = ikonka::Разобрать(файл({{256, 32}}));
  ASSERT_TRUE(большой);
  EXPECT_EQ((*большой)[0].ширина, 256);
}

TEST(Иконка, НеФайлЗначка) {
  std::string обрезан = файл({{16, 32}});
  обрезан.resize(обрезан.size() - 1);
  std::string курсор = файл({{16, 32}});
  курсор[2] = 2; // type 2 is a cursor file
  const std::string случаи[] = {"",
                                "\0\0\1\0",
                                курсор,
                                std::string("\0\0\1\0\0\0", 6),
                                std::string("\0\0\1\0\2\0", 6) + std::string(16, '\0'),
                                обрезан};
  for (const auto &с : случаи) EXPECT_FALSE(ikonka::Разобрать(с)) << с.size();
}

TEST(Иконка, ВыборПоРазмеру) {
  struct Случай {
    std::vector<Запись> записи;
    int сторона;
    std::size_t ждём;
  };
  const std::vector<Запись> свои = {{16, 32}, {20, 32}, {24, 32}, {32, 32}};
  const Случай случаи[] = {
      {свои, 16, 0},                           // 96 DPI
      {свои, 20, 1},                           // 120 DPI
      {свои, 24, 2},                           // 144 DPI
      {свои, 32, 3},                           // 192 DPI
      {свои, 18, 1},                           // between: the next larger
      {свои, 40, 3},                           // above all: the largest
      {свои, 8, 0},                            // below all: the smallest larger
      {{{32, 32}, {16, 32}, {24, 32}}, 20, 2}, // order in the file does not matter
      {{{16, 8}, {16, 32}, {16, 4}}, 16, 1},   // same size: the most colours
  };
  for (const auto &с : случаи) {
    const auto образы = ikonka::Разобрать(файл(с.записи));
    ASSERT_TRUE(образы);
    EXPECT_EQ(ikonka::Выбрать(*образы, с.сторона), с.ждём) << с.сторона;
  }
}

} // namespace
