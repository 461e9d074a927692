// Named mutexes and events of the session ("Local\…"). Any process of the
// session may make a name first, another user's included: made here, an
// object lets in only this process's user and LocalSystem, and an object
// found under the name is used only when this user, LocalSystem or the
// Administrators own it (nobody else can give an object those owners).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "osnova/oshibka.h"
#include "win/ruchka.h"

namespace win {

// The name is held by an object this user may not trust or may not open.
// Recognised by identity; the error returned names the object and its owner.
extern const osnova::Ошибка чужойОбъект;

struct ОбъектСессии {
  Ручка ручка;
  bool был = false; // the name already existed: someone made it before us
};

// Made not owned, or the existing one opened.
osnova::Итог<ОбъектСессии> мьютексСессии(const std::wstring &имя);
// Made not signalled, or the existing one opened.
osnova::Итог<ОбъектСессии> событиеСессии(const std::wstring &имя, bool ручнойСброс);
// An existing object, to signal it or to see that it is there.
osnova::Итог<Ручка> открытьСобытиеСессии(const std::wstring &имя);
osnova::Итог<Ручка> открытьМьютексСессии(const std::wstring &имя);

// The owner of a kernel object as an SID text.
osnova::Итог<std::string> владелецОбъекта(HANDLE объект);
// The user of this process's token as an SID text.
osnova::Итог<std::string> свойSID();
// Whose object may be trusted: this user's, LocalSystem's, the Administrators'.
bool владелецСвой(std::string_view владелец, std::string_view пользователь);

} // namespace win
