// The messages of the installation script: the script asks the program for them, so
// that every user-facing text lives in the program.
#pragma once

#include <string>
#include <string_view>

namespace soobshcheniya {

// The text for the key ("start", "helper", "done", "error"), printed as is with no
// line feed added; empty for any other key.
std::string Текст(std::string_view ключ);

} // namespace soobshcheniya
