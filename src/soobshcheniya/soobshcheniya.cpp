/*
 * Gives the installation script its Russian texts by comparing the key with each known one in
 * turn. The match is exact, so "Start" counts as unknown.
 */
#include "soobshcheniya/soobshcheniya.h"

#include "nastroyki.h"

namespace soobshcheniya {

std::string Текст(std::string_view ключ) {
  if (ключ == "start") return "Устанавливаю ZELK...\n";
  if (ключ == "helper")
    return "\nСтавлю помощника (обновления, присмотр, журнал) — Windows один раз спросит права, "
           "нажмите «Да».\n";
  // This text begins as a std::string so that + can join the page address from nastroyki to it;
  // the adjacent literals need no operator.
  if (ключ == "done")
    return std::string("\nГотово. Значок ZELK появится у часов, ярлык — на рабочем столе.\n"
                       "Дальше: возьмите код в боте @veradoravuvi и введите его в программе.\n\n"
                       "Если WireGuard для Windows ещё не установлен, поставьте его:\n  ") +
           nastroyki::СтраницаWireGuard + "\n";
  if (ключ == "error")
    return "\nНе удалось скопировать файлы. Проверьте, что zelk.exe и zelk-tray.exe\n"
           "лежат рядом с ustanovka.bat, и запустите ещё раз.\n";
  if (ключ == "path")
    return "\nКоманда zelk работает в каждом новом окне командной строки: папка программы "
           "добавлена в PATH.\n";
  return {};
}

} // namespace soobshcheniya
