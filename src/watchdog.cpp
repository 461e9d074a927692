#include "watchdog.h"

#include "obshchee.h"
#include "uvedomlenie.h"

void уведомитьОбОбрыве(const std::string &текст) {
  if (процесс::связьПотеряна.exchange(true)) return;
  уведомить("ZELK", текст);
}
