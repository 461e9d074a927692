// libFuzzer target: one frame read from arbitrary bytes, then decoded as a
// request and as a reply. The first byte sets how many bytes one read hands
// out, since a pipe may split a frame anywhere.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "kanal/kanal.h"

namespace {

// Written apart from the package's own check on purpose.
bool меткаВерна(const std::string &м) {
  return !м.empty() && м.size() <= 64 &&
         м.find_first_not_of("-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") ==
             std::string::npos;
}

bool равны(const kanal::Запрос &а, const kanal::Запрос &б) {
  return а.В == б.В && а.Действие == б.Действие && а.Метка == б.Метка && а.Конфиг == б.Конфиг;
}

// A frame through a buffer and back.
std::string черезКадр(const std::string &тело) {
  std::string записано;
  const auto г = kanal::ЗаписатьТело(
      [&](const char *д, std::size_t n) -> osnova::Готово {
        записано.append(д, n);
        return {};
      },
      тело);
  if (!г) {
    if (тело.size() <= kanal::НаибольшееТело || г.error().Текст() != "сообщение больше 64 КБ" ||
        !записано.empty())
      __builtin_trap();
    return тело;
  }
  std::size_t позиция = 0;
  const auto прочитано =
      kanal::Прочитать([&](char *буфер, std::size_t n) -> osnova::Итог<std::size_t> {
        const std::size_t к = std::min(n, записано.size() - позиция);
        std::memcpy(буфер, записано.data() + позиция, к);
        позиция += к;
        return к;
      });
  if (!прочитано || позиция != записано.size()) __builtin_trap();
  return *прочитано;
}

void проверитьЗапрос(const std::string &текст) {
  const kanal::Разбор р = kanal::Разобрать(текст);
  const kanal::Запрос &з = р.запрос;
  const bool действиеВерно = (з.Действие == "opustit" && з.Конфиг.empty()) ||
                             (з.Действие == "podnyat" && !з.Конфиг.empty());
  if (!р.ошибка) {
    if (з.В != 1 || !меткаВерна(з.Метка) || !действиеВерно) __builtin_trap();
    const std::string тело = kanal::Тело(з);
    const kanal::Разбор снова = kanal::Разобрать(черезКадр(тело));
    if (снова.ошибка || !равны(снова.запрос, з)) __builtin_trap();
    return;
  }
  // The first failing check decides, so each error says what held before it.
  const std::string &т = р.ошибка->Текст();
  if (т == "запрос не разобран") return;
  if (т == "версия запроса " + std::to_string(з.В) + " не поддерживается") {
    if (з.В == 1) __builtin_trap();
    return;
  }
  if (з.В != 1) __builtin_trap();
  if (т == "метка запроса неверна") {
    if (меткаВерна(з.Метка)) __builtin_trap();
    return;
  }
  if (!меткаВерна(з.Метка) || действиеВерно) __builtin_trap();
  if (т == "настройка при опускании не нужна") {
    if (з.Действие != "opustit") __builtin_trap();
  } else if (т == "настройка не передана") {
    if (з.Действие != "podnyat") __builtin_trap();
  } else if (т == "неизвестное задание") {
    if (з.Действие == "opustit" || з.Действие == "podnyat") __builtin_trap();
  } else {
    __builtin_trap();
  }
}

void проверитьОтвет(const std::string &текст) {
  const auto о = kanal::РазобратьОтвет(текст);
  if (!о) {
    if (о.error().Текст() != "ответ помощника не разобран") __builtin_trap();
    return;
  }
  const auto снова = kanal::РазобратьОтвет(черезКадр(kanal::Тело(*о)));
  if (!снова || снова->Метка != о->Метка || снова->Ошибка != о->Ошибка) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *данные, std::size_t n) {
  if (n == 0) return 0;
  const std::size_t порция = (данные[0] & 0x80) ? SIZE_MAX : 1 + данные[0] % 16;
  const std::string_view поток(reinterpret_cast<const char *>(данные) + 1, n - 1);
  std::size_t позиция = 0;
  const auto тело = kanal::Прочитать([&](char *буфер, std::size_t m) -> osnova::Итог<std::size_t> {
    const std::size_t к = std::min({m, порция, поток.size() - позиция});
    std::memcpy(буфер, поток.data() + позиция, к);
    позиция += к;
    return к;
  });

  const std::uint32_t длина =
      поток.size() < 4
          ? 0
          : static_cast<std::uint8_t>(поток[0]) | static_cast<std::uint8_t>(поток[1]) << 8 |
                static_cast<std::uint8_t>(поток[2]) << 16 |
                static_cast<std::uint32_t>(static_cast<std::uint8_t>(поток[3])) << 24;
  // What the bytes alone say the result must be.
  if (поток.size() >= 4 && (длина == 0 || длина > kanal::НаибольшееТело)) {
    // Refused on the header alone: nothing past it was read.
    if (тело || тело.error().Текст() != "длина сообщения недопустима" || позиция != 4)
      __builtin_trap();
  } else if (поток.size() < 4 || поток.size() - 4 < длина) {
    if (тело || !тело.error().Есть(kanal::КонецПотока)) __builtin_trap();
  } else if (!тело || тело->size() != длина || поток.substr(4, длина) != *тело ||
             позиция != 4 + длина) {
    __builtin_trap();
  }

  // Without a frame the JSON checks still get the raw bytes.
  const std::string текст = тело ? *тело : std::string(поток);
  проверитьЗапрос(текст);
  проверитьОтвет(текст);
  return 0;
}
