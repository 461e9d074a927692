#include "obnova/proverka.h"

#include "osnova/tekst.h"

namespace obnova {

std::optional<Отказ> Проверки::Скачанное(std::string_view платформа, std::string_view версия,
                                         std::string_view имя, std::string_view отпечаток,
                                         const Файл &файл) const {
  if (отпечаток.empty() || !osnova::РавныБезРегистра(отпечаток, файл.Отпечаток))
    return Отказ{"update_bad_hash", "отпечаток не совпал — файл не тот"};
  if (const auto п = выпуска(отпечаток, файл.Подпись); !п)
    return Отказ{"update_bad_sig", "подпись выпуска не сошлась: " + п.error().Текст()};
  if (const auto п = версии(платформа, версия, имя, отпечаток, файл.ПодписьВерсии); !п)
    return Отказ{"update_bad_sig2", "подпись версии не сошлась: " + п.error().Текст()};
  return std::nullopt;
}

} // namespace obnova
