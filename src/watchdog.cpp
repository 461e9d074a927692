#include "watchdog.h"

#include "imena.h"
#include "komanda_windows.h"
#include "obshchee.h"
#include "osnova/tekst.h"
#include "storozh/storozh.h"
#include "uvedomlenie.h"
#include "win/adapter.h"

void уведомитьОбОбрыве(const std::string &текст) {
  if (protsess::связьПотеряна.exchange(true)) return;
  уведомить("ZELK", текст);
}

void связьВосстановлена() {
  if (!protsess::связьПотеряна.exchange(false)) return;
  уведомить("ZELK", "Связь восстановлена.");
}

std::string шлюзТуннеля() {
  return storozh::Шлюз(win::адресаАдаптера(имяТуннеля));
}

bool пингует(const std::string &хост) {
  const auto итог =
      выполнить(команда(системнаяПрограмма("ping"), {"-n", "1", "-w", "1500", хост}), true, true);
  if (!итог || итог->кодВыхода != 0) return false;
  return osnova::ВНижнийРегистр(итог->вывод).find("ttl") != std::string::npos;
}

СчётчикиТуннеля счётчикиТуннеля() {
  const auto с = win::счётчикиАдаптера(имяТуннеля);
  if (!с) return {};
  return {с->принято, с->отправлено, true};
}
