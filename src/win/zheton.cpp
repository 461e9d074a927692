#include "win/zheton.h"

#include <sddl.h>

#include <cstdlib>
#include <vector>

#include "win/sistema.h"

namespace win {

osnova::Итог<std::string> пользовательЖетона(HANDLE жетон) {
  DWORD нужно = 0;
  GetTokenInformation(жетон, TokenUser, nullptr, 0, &нужно);
  if (нужно == 0) return osnova::Сбой(системная());
  std::vector<unsigned char> буфер(нужно);
  if (!GetTokenInformation(жетон, TokenUser, буфер.data(), нужно, &нужно))
    return osnova::Сбой(системная());
  const auto *пользователь = reinterpret_cast<const TOKEN_USER *>(буфер.data());
  Локальная<wchar_t> текст;
  if (!ConvertSidToStringSidW(пользователь->User.Sid, текст.куда()))
    return osnova::Сбой(системная());
  return узк(текст.get());
}

osnova::Итог<bool> администраторВЖетоне(HANDLE жетон) {
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD размер = sizeof sid;
  if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &размер))
    return osnova::Сбой(системная());
  // The membership check takes an impersonation token; a process's primary
  // token is copied into one first.
  TOKEN_TYPE вид{};
  DWORD n = 0;
  if (!GetTokenInformation(жетон, TokenType, &вид, sizeof вид, &n))
    return osnova::Сбой(системная());
  Ручка копия;
  if (вид == TokenPrimary) {
    if (!DuplicateToken(жетон, SecurityIdentification, копия.куда()))
      return osnova::Сбой(системная());
    жетон = копия.get();
  }
  BOOL есть = FALSE;
  if (!CheckTokenMembership(жетон, sid, &есть)) return osnova::Сбой(системная());
  return есть != FALSE;
}

osnova::Итог<Ручка> жетонКлиентаКанала(HANDLE труба) {
  if (!ImpersonateNamedPipeClient(труба)) return osnova::Сбой(системная());
  Ручка жетон;
  // Opened as the service itself: the client's identity may not open its own token.
  const bool открыт = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, жетон.куда());
  const DWORD код = GetLastError();
  // A service thread that stayed in the client's identity must not go on.
  if (!RevertToSelf()) std::abort();
  if (!открыт) return osnova::Сбой(системная(код));
  return жетон;
}

osnova::Итог<Ручка> жетонПроцессаКлиента(HANDLE труба) {
  ULONG pid = 0;
  if (!GetNamedPipeClientProcessId(труба, &pid)) return osnova::Сбой(системная());
  Ручка процесс(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!процесс) return osnova::Сбой(системная());
  Ручка жетон;
  if (!OpenProcessToken(процесс.get(), TOKEN_QUERY | TOKEN_DUPLICATE, жетон.куда()))
    return osnova::Сбой(системная());
  return жетон;
}

} // namespace win
