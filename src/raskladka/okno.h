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

// What the window holds now, which decides what it shows and where.
struct ЧтоВОкне {
  bool вошёл = false, естьУслуги = false, подбор = false;
  // Whether info lines 1, 2, 3 and the live line have text.
  bool строка1 = false, строка2 = false, строка3 = false, живая = false;
  // The signed-in header (name, balance, next charge) needs two lines beside
  // the pay button, and everything below it moves down by one.
  bool длиннаяШапка = false;
};
// The members in the order above, from bit 0 up: every combination is a number below 256.
ЧтоВОкне ИзБитов(unsigned биты);

Раскладка Разложить(const ЧтоВОкне &что);

// The client area's width, and the tallest content any inputs give.
inline constexpr std::int32_t ширинаОкна = 460;
std::int32_t НаибольшаяВысота();

// The DPI to lay the window out at on a monitor of dpi whose work area leaves
// местоШ × местоВ pixels for the client area: the monitor's own when the
// tallest window fits, else the largest smaller one at which it does, but
// never below 96 (the layout's own size). Fixed for the monitor, so that the
// window does not change its scale as rows come and go.
unsigned DPIРаскладки(unsigned dpi, std::int32_t местоШ, std::int32_t местоВ);

} // namespace raskladka
