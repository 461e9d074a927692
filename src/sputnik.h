// The helper service's own journal: "sputnik.log" in the helper's root,
// rotated at 1 MiB, and the newest lines sent to the service every 10 seconds.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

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

// The two halves above without the clock and the network, for the tests.
// A journal line for a moment of local time, without CR LF.
std::string строкаСпутника(std::chrono::local_seconds момент, std::string_view сообщение);
// Takes what is kept now and hands the body of each batch to отправить, in order.
void слитьСпутник(const std::function<void(const nlohmann::json &)> &отправить);
