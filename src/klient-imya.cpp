#include "klient-imya.h"

void запомнитьКлиента(State &s, const std::string &имя, std::int64_t номер) {
  // Most calls report what the file already holds: no save for those.
  if (имя == s.ИмяКлиента && номер == s.НомерКлиента) return;
  if (!имя.empty()) s.ИмяКлиента = имя;
  if (номер > 0) s.НомерКлиента = номер;
  // Only shown to the user; a failed save costs nothing that the next call
  // would not repair.
  (void)saveState(s);
}
