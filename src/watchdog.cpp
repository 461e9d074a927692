#include "watchdog.h"

#include "obshchee.h"
#include "uvedomlenie.h"

void уведомитьОбОбрыве(const std::string &текст) {
  if (protsess::связьПотеряна.exchange(true)) return;
  уведомить("ZELK", текст);
}
