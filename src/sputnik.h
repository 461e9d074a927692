// The helper service's own journal: "sputnik.log" in the helper's root,
// rotated at 1 MiB, and the newest lines sent to the service every 10 seconds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "obshchee.h"

std::string путьЖурналаСпутника();
void записатьВЖурналСпутника(const std::string &сообщение);
// One line (local time, a blank, the message, CR LF); never fails.
template <class... A> void журналСпутника(std::string_view шаблон, const A &...арги) {
  записатьВЖурналСпутника(Ф(шаблон, арги...));
}
// Keeps the newest 400 lines for the upload.
void вОблакоСпутника(std::string строка);
// Every 10 seconds, for ever.
[[noreturn]] void слатьЖурналСпутника();
// Sends what is kept now, in batches; nothing when nothing is kept.
void слитьСпутникСейчас();
