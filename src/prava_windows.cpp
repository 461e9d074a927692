#include "prava_windows.h"

#include <windows.h>

#include <accctrl.h>
#include <aclapi.h>
#include <sddl.h>
#include <sodium.h>

#include <vector>

#include "osnova/tekst.h"
#include "puti/puti.h"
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

Итог<win::Файл> запертьНаЧтение(const std::string &путь) {
  win::Файл ф(CreateFileW(win::шир(путь).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!ф) return Сбой(win::системная());
  return ф;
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
  win::Файл ф(CreateFileW(win::шир(путь).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                          nullptr));
  if (!ф) return Сбой(win::системная());
  BY_HANDLE_FILE_INFORMATION сведения{};
  if (!GetFileInformationByHandle(ф.get(), &сведения)) return Сбой(win::системная());
  if (сведения.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return Сбой("файл — ссылка");
  const auto настоящий = настоящийПуть(ф.get());
  if (!настоящий) return Сбой(настоящий.error());
  if (!puti::Внутри(*настоящий, каталог))
    return СбойФ("файл лежит не там, где ждали: %s", *настоящий);
  std::string данные;
  char буфер[8192];
  while (данные.size() < предел) {
    DWORD прочитано = 0;
    const DWORD сколько =
        static_cast<DWORD>(std::min<std::size_t>(sizeof буфер, предел - данные.size()));
    if (!ReadFile(ф.get(), буфер, сколько, &прочитано, nullptr)) return Сбой(win::системная());
    if (прочитано == 0) break;
    данные.append(буфер, прочитано);
  }
  return данные;
}

Итог<std::string> отпечатокФайла(const std::string &путь) {
  win::Файл ф(CreateFileW(win::шир(путь).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                          nullptr));
  if (!ф) return Сбой(win::системная());
  crypto_hash_sha256_state состояние;
  crypto_hash_sha256_init(&состояние);
  std::vector<unsigned char> буфер(1 << 16);
  for (;;) {
    DWORD прочитано = 0;
    if (!ReadFile(ф.get(), буфер.data(), static_cast<DWORD>(буфер.size()), &прочитано, nullptr))
      return Сбой(win::системная());
    if (прочитано == 0) break;
    crypto_hash_sha256_update(&состояние, буфер.data(), прочитано);
  }
  unsigned char дайджест[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&состояние, дайджест);
  return osnova::ВШестнадцатеричный(дайджест, sizeof дайджест);
}
