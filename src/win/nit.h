// A task on a thread of its own that nobody waits for.
//
// Not std::thread(...).detach(): with this toolchain's thread library a thread
// that ends before its creator detaches it leaves its record free twice, and
// the next two threads started then share one record: one task runs twice and
// the other never. A plain system thread has no such record.
#pragma once

#include <functional>

#include "osnova/oshibka.h"

namespace win {

osnova::Готово запуститьНить(std::function<void()> работа);

} // namespace win
