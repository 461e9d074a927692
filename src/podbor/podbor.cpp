#include "podbor/podbor.h"

namespace podbor {

bool Медленно(std::int64_t мс) {
  return мс < 0 || мс > порогМедленной;
}

bool ОМедленной(int медленныхПодряд, bool ужеСоветовали) {
  return медленныхПодряд >= 3 && !ужеСоветовали;
}

} // namespace podbor
