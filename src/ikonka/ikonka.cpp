/*
 * Reads the directory of an icon file from memory and picks the entry that suits a wanted size.
 * Разобрать checks each range against the file before returning it, so its offsets and sizes can
 * be used to cut the image bytes. Выбрать then works on that list alone and returns an index into
 * it.
 */
#include "ikonka/ikonka.h"

#include <cstdint>

namespace ikonka {

namespace {

// Little-endian: the loop starts at the highest byte, so 00 01 reads as 256. The caller must have
// checked that the bytes exist.
std::uint32_t число(std::string_view б, std::size_t где, int байт) {
  std::uint32_t н = 0;
  for (int i = байт - 1; i >= 0; --i) н = (н << 8) | static_cast<unsigned char>(б[где + i]);
  return н;
}

} // namespace

osnova::Итог<std::vector<Образ>> Разобрать(std::string_view ico) {
  constexpr std::size_t заголовок = 6, запись = 16;
  if (ico.size() < заголовок || число(ico, 0, 2) != 0 || число(ico, 2, 2) != 1)
    return osnova::Сбой("значок: это не файл значка");
  const std::size_t n = число(ico, 4, 2);
  if (n == 0) return osnova::Сбой("значок: в файле нет ни одного образа");
  if (ico.size() < заголовок + n * запись) return osnova::Сбой("значок: оглавление файла обрезано");
  std::vector<Образ> образы;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t з = заголовок + i * запись;
    Образ о;
    // A zero width or height means 256.
    о.ширина = число(ico, з, 1) == 0 ? 256 : static_cast<int>(число(ico, з, 1));
    о.высота = число(ico, з + 1, 1) == 0 ? 256 : static_cast<int>(число(ico, з + 1, 1));
    о.бит = static_cast<int>(число(ico, з + 6, 2));
    о.размер = число(ico, з + 8, 4);
    о.смещение = число(ico, з + 12, 4);
    // The offset is checked first, so the subtraction cannot wrap; adding offset and size could
    // overflow where size_t has 32 bits.
    if (о.размер == 0 || о.смещение > ico.size() || о.размер > ico.size() - о.смещение)
      return osnova::Сбой("значок: образ лежит за концом файла");
    образы.push_back(о);
  }
  return образы;
}

std::size_t Выбрать(const std::vector<Образ> &образы, int сторона) {
  const auto лучше = [&](const Образ &а, const Образ &б) {
    // Rank: 0 exact, 1 larger, 2 smaller; within a rank the nearer size, then more colour.
    const auto ранг = [&](const Образ &о) {
      return о.ширина == сторона ? 0 : о.ширина > сторона ? 1 : 2;
    };
    if (ранг(а) != ранг(б)) return ранг(а) < ранг(б);
    // For 32 wanted, 48 beats 64 among the larger ones and 24 beats 16 among the smaller.
    if (а.ширина != б.ширина) return ранг(а) == 1 ? а.ширина < б.ширина : а.ширина > б.ширина;
    return а.бит > б.бит;
  };
  std::size_t лучший = 0;
  for (std::size_t i = 1; i < образы.size(); ++i)
    if (лучше(образы[i], образы[лучший])) лучший = i;
  return лучший;
}

} // namespace ikonka
