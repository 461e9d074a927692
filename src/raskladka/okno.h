// Where the main window's twenty controls stand: the visible rows stacked from
// the top, in 96-DPI units. Pure: the window applies it.
#pragma once

#include <array>
#include <cstdint>

namespace raskladka {

// The layout element: the control's number in the window.
enum Элемент : int {
  Шапка,
  Оплата,
  Состояние,
  Строка1,
  Строка2,
  Строка3,
  Живая,
  Подсказка,
  ПодписьПоля,
  Услуги,
  Код,
  Войти,
  Связь,
  Подбор,
  ПодписьПрограмм,
  Программы,
  Добавить,
  Убрать,
  Обновление,
  Отчёт,
};
inline constexpr int элементов = 20;

// A hidden element has every field zero.
struct Место {
  bool Виден = false;
  std::int32_t X = 0, Y = 0, Ш = 0, В = 0;
  bool operator==(const Место &) const = default;
};

struct Раскладка {
  std::array<Место, элементов> места{};
  std::int32_t высота = 0; // of the content
};

// строка1 … живая: whether info lines 1, 2, 3 and the live line have text;
// длиннаяШапка: the signed-in header (name, balance, next charge) needs two
// lines beside the pay button, and everything below it moves down by one.
Раскладка Разложить(bool вошёл, bool естьУслуги, bool подбор, bool строка1, bool строка2,
                    bool строка3, bool живая, bool длиннаяШапка = false);

} // namespace raskladka
