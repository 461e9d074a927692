#include "sluzhby/sluzhby.h"

#include "osnova/tekst.h"

namespace sluzhby {

// Windows keeps the state words and error numbers in English and digits in
// every language, so these look for those and not for the localised labels.
bool Работает(bool успех, std::string_view вывод) {
  return успех && osnova::Содержит(вывод, "RUNNING");
}

bool Есть(bool успех, std::string_view вывод) {
  return успех && !osnova::Содержит(вывод, "1060");
}

Состояние ПоОтвету(bool успех, std::string_view вывод) {
  if (!Есть(успех, вывод)) return Состояние::Нет;
  return Работает(успех, вывод) ? Состояние::Работает : Состояние::НеЗапущена;
}

bool ПроПрава(std::string_view текст) {
  const std::string малые = osnova::ВНижнийРегистр(текст);
  for (const std::string_view слово : {"denied", "отказано", "администрат"})
    if (osnova::Содержит(малые, слово)) return true;
  return false;
}

} // namespace sluzhby
