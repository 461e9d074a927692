#include "prava_windows.h"

#include <windows.h>

#include <accctrl.h>
#include <aclapi.h>
#include <sddl.h>
#include <sodium.h>

#include <vector>

#include "osnova/tekst.h"
#include "puti/puti.h"
#include "win/fayly.h"
#include "win/sistema.h"

Готово запереть(const std::string &путь, const std::string &sddl) {
  win::ЛокальнаяПамять память;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(win::шир(sddl).c_str(), SDDL_REVISION_1,
                                                            память.куда(), nullptr))
    return СбойФ("права %q: %w", sddl, win::системная());
  const PSECURITY_DESCRIPTOR сд = память.get();
  BOOL естьDacl = FALSE, поУмолчанию = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(сд, &естьDacl, &dacl, &поУмолчанию)) return Сбой(win::системная());
  if (!естьDacl) return Сбой(win::системная(ERROR_OBJECT_NOT_FOUND));
  PSID владелец = nullptr;
  BOOL владелецПоУмолчанию = FALSE;
  if (!GetSecurityDescriptorOwner(сд, &владелец, &владелецПоУмолчанию))
    return Сбой(win::системная());
  std::wstring имя = win::шир(путь);
  const DWORD код = SetNamedSecurityInfoW(имя.data(), SE_FILE_OBJECT,
                                          OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                              PROTECTED_DACL_SECURITY_INFORMATION,
                                          владелец, nullptr, dacl, nullptr);
  if (код != ERROR_SUCCESS) return Сбой(win::системная(код));
  return {};
}

Итог<std::string> sidУстановщика() {
  win::Ручка токен;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, токен.куда()))
    return Сбой(win::системная());
  DWORD нужно = 0;
  GetTokenInformation(токен.get(), TokenUser, nullptr, 0, &нужно);
  if (нужно == 0) return Сбой(win::системная());
  std::vector<unsigned char> буфер(нужно);
  if (!GetTokenInformation(токен.get(), TokenUser, буфер.data(), нужно, &нужно))
    return Сбой(win::системная());
  const auto *пользователь = reinterpret_cast<const TOKEN_USER *>(буфер.data());
  win::Локальная<wchar_t> текст;
  if (!ConvertSidToStringSidW(пользователь->User.Sid, текст.куда())) return Сбой(win::системная());
  return win::узк(текст.get());
}

bool этоСсылка(const std::string &путь) {
  if (!osnova::ВерныйUTF8(путь) || путь.find('\0') != std::string::npos) return true;
  const DWORD атрибуты = GetFileAttributesW(win::шир(путь).c_str());
  if (атрибуты == INVALID_FILE_ATTRIBUTES) return false;
  return (атрибуты & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

namespace {

// For reading; others may only read the file while it is held.
Итог<win::Файл> открытьНаЧтение(const std::string &путь, DWORD флаги) {
  win::Файл ф(CreateFileW(win::шир(путь).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | флаги, nullptr));
  if (!ф) return Сбой(win::системная());
  return ф;
}

} // namespace

Итог<win::Файл> запертьНаЧтение(const std::string &путь) {
  return открытьНаЧтение(путь, 0);
}

Итог<std::string> настоящийПуть(HANDLE ручка) {
  std::vector<wchar_t> буфер(32768);
  const DWORD n = GetFinalPathNameByHandleW(ручка, буфер.data(), static_cast<DWORD>(буфер.size()),
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0) return Сбой(win::системная());
  if (n >= буфер.size()) return Сбой(win::системная(ERROR_INSUFFICIENT_BUFFER));
  std::wstring путь(буфер.data(), n);
  if (путь.starts_with(L"\\\\?\\")) путь.erase(0, 4);
  return win::узк(путь);
}

Итог<std::string> прочитатьСвоё(const std::string &путь, const std::string &каталог,
                                std::size_t предел) {
  const auto ф = открытьНаЧтение(путь, FILE_FLAG_OPEN_REPARSE_POINT);
  if (!ф) return Сбой(ф.error());
  BY_HANDLE_FILE_INFORMATION сведения{};
  if (!GetFileInformationByHandle(ф->get(), &сведения)) return Сбой(win::системная());
  if (сведения.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return Сбой("файл — ссылка");
  const auto настоящий = настоящийПуть(ф->get());
  if (!настоящий) return Сбой(настоящий.error());
  if (!puti::Внутри(*настоящий, каталог))
    return СбойФ("файл лежит не там, где ждали: %s", *настоящий);
  return win::прочитатьВсё(ф->get(), предел);
}

Итог<std::string> отпечатокФайла(const std::string &путь) {
  const auto ф = открытьНаЧтение(путь, FILE_FLAG_SEQUENTIAL_SCAN);
  if (!ф) return Сбой(ф.error());
  const auto данные = win::прочитатьВсё(ф->get());
  if (!данные) return Сбой(данные.error());
  unsigned char дайджест[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(дайджест, reinterpret_cast<const unsigned char *>(данные->data()),
                     данные->size());
  return osnova::ВШестнадцатеричный(дайджест, sizeof дайджест);
}
