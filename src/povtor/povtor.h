// Whether a request that failed in transport may be sent again to the next base.
#pragma once

#include <string_view>

namespace povtor {

// True for GET and HEAD, which change nothing on the server, and for any request
// that was not written out completely, which the server cannot have acted on.
bool Можно(std::string_view метод, bool отправлен);

} // namespace povtor
