/*
 * Computes where the window's elements go for a set of flags, in units for 96 DPI. Разложить works
 * downwards with running offsets, so an absent row takes no space. НаибольшаяВысота tries all flag
 * combinations, and DPIРаскладки uses that height to lower the DPI until the tallest layout fits.
 */
#include "raskladka/okno.h"

#include <algorithm>

namespace raskladka {

// Bits 0 to 7 fill the fields in declaration order, so 256 values cover every combination.
ЧтоВОкне ИзБитов(unsigned биты) {
  const auto б = [&](int i) { return (биты >> i & 1) != 0; };
  return {б(0), б(1), б(2), б(3), б(4), б(5), б(6), б(7)};
}

Раскладка Разложить(const ЧтоВОкне &что) {
  const auto &[вошёл, естьУслуги, подбор, строка1, строка2, строка3, живая, длиннаяШапка] = что;
  Раскладка р;
  const auto место = [&](Элемент э, std::int32_t x, std::int32_t y, std::int32_t ш,
                         std::int32_t в) {
    р.места[э] = {true, x, y, ш, в};
  };
  // Every element starts hidden; only the placed ones become visible.
  // A second header line pushes every row below it down by 18.
  const std::int32_t сдвиг = вошёл && длиннаяШапка ? 18 : 0;
  if (вошёл) {
    место(Шапка, 20, 16, 300, 22 + сдвиг);
    место(Оплата, 330, 12, 100, 28);
  } else {
    место(Шапка, 20, 16, 410, 22);
  }
  место(Состояние, 20, 44 + сдвиг, 410, 34);

  std::int32_t y = 86 + сдвиг;
  const bool есть[] = {строка1, строка2, строка3, живая};
  const Элемент строки[] = {Строка1, Строка2, Строка3, Живая};
  for (int i = 0; i < 4; ++i) {
    if (!вошёл || !есть[i]) continue;
    место(строки[i], 20, y, 410, 22);
    y += 24;
  }
  место(Подсказка, 20, y + 4, 410, 40);

  // Top of the button row: 52 below y, or 14 past the bottom of the list (y + 148) or of the code
  // field (y + 80).
  std::int32_t r = y + 52;
  if (вошёл && естьУслуги) {
    место(ПодписьПоля, 20, y + 56, 70, 22);
    место(Услуги, 95, y + 52, 335, 96);
    r = y + 162;
  } else if (!вошёл) {
    место(ПодписьПоля, 20, y + 56, 70, 22);
    место(Код, 95, y + 52, 335, 28);
    r = y + 94;
  }

  if (!вошёл) {
    место(Войти, 20, r, 410, 34);
  } else if (подбор) {
    место(Связь, 20, r, 190, 34);
    место(Подбор, 240, r, 190, 34);
  } else {
    место(Связь, 20, r, 410, 34);
  }

  std::int32_t t = r + 46;
  if (вошёл && естьУслуги) {
    место(ПодписьПрограмм, 20, r + 46, 410, 20);
    место(Программы, 20, r + 68, 410, 78);
    место(Добавить, 20, r + 152, 190, 30);
    место(Убрать, 240, r + 152, 190, 30);
    t = r + 188;
  }
  место(Обновление, 20, t, 190, 30);
  место(Отчёт, 240, t, 190, 30);
  р.высота = t + 45;
  return р;
}

// Computed once, on the first call. The tallest case is signed in with services, all four rows and
// the long header: y = 86 + 18 + 96 = 200, r = 362, t = 550, height 595.
std::int32_t НаибольшаяВысота() {
  static const std::int32_t высота = [] {
    std::int32_t наибольшая = 0;
    for (unsigned биты = 0; биты < 256; ++биты) {
      const Раскладка р = Разложить(ИзБитов(биты));
      наибольшая = std::max(наибольшая, р.высота);
    }
    return наибольшая;
  }();
  return высота;
}

unsigned DPIРаскладки(unsigned dpi, std::int32_t местоШ, std::int32_t местоВ) {
  if (dpi <= 96) return dpi;
  // The largest d with v × d / 96 (truncated, as the window measures) ≤ место.
  const auto наибольший = [](std::int32_t v, std::int32_t место) -> std::int64_t {
    if (место < 0) return 0;
    // For v = 595 and место = 1000 this gives 96095 / 595 = 161: 595 × 161 / 96 is 998, while 162
    // would give 1004.
    return ((static_cast<std::int64_t>(место) + 1) * 96 - 1) / v;
  };
  const std::int64_t d = std::min({static_cast<std::int64_t>(dpi), наибольший(ширинаОкна, местоШ),
                                   наибольший(НаибольшаяВысота(), местоВ)});
  // 96 is the floor, even when the layout does not fit at it.
  return static_cast<unsigned>(std::max<std::int64_t>(d, 96));
}

} // namespace raskladka
