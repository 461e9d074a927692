// Access tokens: whose they are, and the tokens of a pipe's client.
#pragma once

#include <windows.h>

#include <string>

#include "osnova/oshibka.h"
#include "win/ruchka.h"

namespace win {

// The token's user as an SID text ("S-1-5-…").
osnova::Итог<std::string> пользовательЖетона(HANDLE жетон);
// Whether the Administrators group is enabled in the token: in a filtered
// (not elevated) token it is for deny only and does not count.
osnova::Итог<bool> администраторВЖетоне(HANDLE жетон);
// The token the pipe captured when the client opened it (identification
// level is enough to read it). The calling thread is back to itself on return.
osnova::Итог<Ручка> жетонКлиентаКанала(HANDLE труба);
// The primary token of the process that opened the pipe's client end.
osnova::Итог<Ручка> жетонПроцессаКлиента(HANDLE труба);

} // namespace win
