// Days left until a date the service sends (the end of a paid period).
#pragma once

#include <cstdint>
#include <string_view>

namespace srok {

// The current moment and the zone it is read in: seconds since 1970-01-01 UTC and
// the zone's offset east of UTC. The caller supplies both, so the count does not
// depend on the machine's zone settings.
struct Момент {
  std::int64_t секунды = 0;
  int смещение = 0;
};

struct Остаток {
  std::int64_t дней = 0;
  bool прочитано = false;
};

// Whole days from the start of today (in сейчас's zone) to the date in the first ten
// characters of дата, "YYYY-MM-DD"; whatever follows (a time) is ignored. Today is 0,
// tomorrow 1, yesterday −1. An unreadable date gives {0, false}.
Остаток ДнейДо(std::string_view дата, Момент сейчас);

} // namespace srok

namespace srok {

// The expiry warning is due: the date reads and is 0 to 3 days ahead.
bool ПораПредупредить(std::string_view дата, Момент сейчас);

} // namespace srok
