// libFuzzer target: the account layouts. The input, cut at NUL bytes, gives
// the texts of a service and an account; the first byte the limits and the
// numbers. Texts of valid UTF-8 must come out valid, cut texts within their
// limit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "osnova/tekst.h"
#include "raskladka/raskladka.h"

namespace {

void проверить(bool условие) {
  if (!условие) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *данные, std::size_t n) {
  if (n == 0) return 0;
  const std::uint8_t выбор = данные[0];
  const std::string_view вход(reinterpret_cast<const char *>(данные) + 1, n - 1);
  std::vector<std::string> части;
  for (size_t начало = 0; начало <= вход.size();) {
    const size_t конец = std::min(вход.find('\0', начало), вход.size());
    части.emplace_back(вход.substr(начало, конец - начало));
    начало = конец + 1;
  }
  части.resize(6);
  const bool верный = osnova::ВерныйUTF8(вход);

  const size_t предел = выбор % 50;
  const std::string обрезано = raskladka::ОбрезатьДо(части[0], предел);
  if (предел > 0 && верный) проверить(osnova::ДлинаВСимволах(обрезано) <= предел);

  otvety::Service с;
  с.Usi = выбор;
  с.Label = части[0];
  с.Name = части[1];
  с.Status = части[2];
  с.Expire = части[3];
  с.Kind = части[4];
  с.Entry = части[5];
  с.Автопродление = выбор & 1;
  const otvety::Учётка у{.услуги = {с}, .имя = части[1], .номер = выбор, .баланс = -0.5 * выбор};
  otvety::Разбор р;
  р.Вывод = части[0];
  р.Трафик = части[1];
  р.Состояние = части[2];
  р.ЕстьРукопожатие = выбор & 2;
  р.РукопожатиеСек = выбор * 1000;
  const std::string тексты[] = {
      raskladka::ПоказаннаяДата(части[3]),
      raskladka::МеткаДня(части[3]),
      raskladka::ТекстУслуг(у, выбор % 3 ? с.Usi : 0),
      raskladka::ТекстВыбраннойУслуги(у, с.Usi),
      raskladka::ТекстРазбора(р),
      raskladka::ТекстТрафика({{части[3], static_cast<std::int64_t>(выбор) << 30}, {части[4], 1}}),
  };
  if (верный)
    for (const std::string &т : тексты) проверить(osnova::ВерныйUTF8(т));
  return 0;
}
