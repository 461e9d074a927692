// Finishing the installation: the user's search path as text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace doustanovka {

// The user's Path value with the folder appended, or nothing when an entry
// already names it (letter case, slashes and a trailing separator aside).
// Empty entries and separators of the old value are kept as they are.
std::optional<std::string> ДобавитьВПуть(std::string_view значение, std::string_view папка);
// The user's Path value without the entries that name the folder (in any of
// the spellings above), or nothing when none does. The other entries, empty
// ones included, stay as they were, in their order.
std::optional<std::string> УбратьИзПути(std::string_view значение, std::string_view папка);

} // namespace doustanovka
