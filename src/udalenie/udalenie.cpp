#include "udalenie/udalenie.h"

#include "osnova/format.h"

namespace udalenie {

namespace {

bool знакГодится(unsigned char з) {
  // Bytes of UTF-8 above ASCII are letters of other alphabets to cmd.
  return з >= 0x80 || (з >= '0' && з <= '9') || (з >= 'A' && з <= 'Z') || (з >= 'a' && з <= 'z') ||
         з == '.' || з == '-' || з == '_';
}

bool частиГодятся(std::string_view имя) {
  if (имя.empty()) return false;
  for (;;) {
    const size_t конец = имя.find('\\');
    const std::string_view часть = имя.substr(0, конец);
    if (часть.empty() || часть == "." || часть == "..") return false;
    for (const char з : часть)
      if (!знакГодится(static_cast<unsigned char>(з))) return false;
    if (конец == std::string_view::npos) return true;
    имя.remove_prefix(конец + 1);
  }
}

} // namespace

bool ИмяГодится(std::string_view имя) {
  return частиГодятся(имя);
}

std::optional<std::string> КомандаПосле(const std::vector<std::string> &файлы,
                                        const std::vector<std::string> &каталоги,
                                        std::string_view ping, int попыток) {
  if ((файлы.empty() && каталоги.empty()) || попыток < 1) return std::nullopt;
  for (const auto &и : файлы)
    if (!ИмяГодится(и)) return std::nullopt;
  for (const auto &и : каталоги)
    if (!ИмяГодится(и)) return std::nullopt;
  // ping by its full path: "C:" and the parts of the system directory.
  const size_t двоеточие = ping.find(':');
  if (двоеточие != 1 || ping.size() < 4 || ping[2] != '\\' || !ИмяГодится(ping.substr(3)))
    return std::nullopt;
  // "set /p" returns at the end of its input; nothing is ever written there.
  std::string одна;
  if (!файлы.empty()) {
    одна += " & del /f /q";
    for (const auto &и : файлы) одна += " " + и;
    одна += " >nul 2>nul";
  }
  for (const auto &и : каталоги) одна += " & rd " + и + " >nul 2>nul";
  std::string к = "set /p _=" + одна;
  // "if" takes the rest of the line: every try after the first runs only
  // while the last directory is still there.
  const std::string ждать = osnova::Ф(" & if exist %s %s -n 2 127.0.0.1 >nul",
                                      каталоги.empty() ? файлы.back() : каталоги.back(), ping);
  for (int i = 1; i < попыток; ++i) к += ждать + одна;
  return к;
}

std::string ПоследняяСтрока(const std::vector<Шаг> &шаги, std::string_view вход) {
  bool былоЧто = false;
  std::string осталось;
  for (const Шаг &ш : шаги) {
    былоЧто = былоЧто || ш.был;
    if (ш.причина.empty()) continue;
    if (!осталось.empty()) осталось += "; ";
    осталось += osnova::Ф("%s (%s)", ш.что, ш.причина);
  }
  std::string сохранён;
  if (!вход.empty()) сохранён = osnova::Ф(" Вход и ключи сохранены в %s.", вход);
  if (!осталось.empty())
    return osnova::Ф("ZELK удалён не полностью. Осталось: %s.%s", осталось, сохранён);
  if (!былоЧто) return "Удалять нечего: ZELK на этом компьютере не установлен." + сохранён;
  return "ZELK удалён." + сохранён;
}

} // namespace udalenie
