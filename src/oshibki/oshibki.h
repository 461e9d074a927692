// Rewording of system and server errors into advice the user can act on.
#pragma once

#include <string>
#include <string_view>

namespace oshibki {

// The advice for the first known pattern in the text (compared in lower case), followed
// by " (система сказала: …)" with the original text; an unknown or already reworded
// text comes back unchanged.
std::string Попонятнее(std::string_view ошибка);

} // namespace oshibki
