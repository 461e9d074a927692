// The directory of an ICO file: which images it holds and where, and which of
// them suits a given size. The tray takes its picture from these bytes.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "osnova/oshibka.h"

namespace ikonka {

struct Образ {
  int ширина = 0;
  int высота = 0;
  int бит = 0;
  std::size_t смещение = 0; // of the image's bytes within the file
  std::size_t размер = 0;
};

// The images of an icon file, in the file's order; an error when the bytes are
// not an icon file or an image lies outside them.
osnova::Итог<std::vector<Образ>> Разобрать(std::string_view ico);

// The index of the image to draw at сторона pixels: the same size when there
// is one, else the smallest larger one (scaled down looks better than up), else
// the largest. Among equal sizes the deeper colour wins. образы is not empty.
std::size_t Выбрать(const std::vector<Образ> &образы, int сторона);

} // namespace ikonka
