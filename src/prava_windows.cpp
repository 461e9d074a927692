#include "prava_windows.h"

#include <windows.h>

#include <accctrl.h>
#include <aclapi.h>
#include <sddl.h>
#include <sodium.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "osnova/tekst.h"
#include "puti/puti.h"
#include "win/fayly.h"
#include "win/sistema.h"
#include "win/zheton.h"

Готово запереть(HANDLE ручка, const std::string &sddl) {
  win::ЛокальнаяПамять память;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(win::шир(sddl).c_str(), SDDL_REVISION_1,
                                                            память.куда(), nullptr))
    return СбойФ("права %q: %w", sddl, win::системная());
  const PSECURITY_DESCRIPTOR сд = память.get();
  BOOL естьDacl = FALSE, поУмолчанию = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(сд, &естьDacl, &dacl, &поУмолчанию)) return Сбой(win::системная());
  if (!естьDacl) return Сбой(win::системная(ERROR_OBJECT_NOT_FOUND));
  PSID владелецSid = nullptr;
  BOOL владелецПоУмолчанию = FALSE;
  if (!GetSecurityDescriptorOwner(сд, &владелецSid, &владелецПоУмолчанию))
    return Сбой(win::системная());
  const DWORD код = SetSecurityInfo(ручка, SE_FILE_OBJECT,
                                    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                        PROTECTED_DACL_SECURITY_INFORMATION,
                                    владелецSid, nullptr, dacl, nullptr);
  if (код != ERROR_SUCCESS) return Сбой(win::системная(код));
  return {};
}

Итог<std::string> владелец(HANDLE ручка) {
  PSID sid = nullptr;
  win::ЛокальнаяПамять сд;
  const DWORD код = GetSecurityInfo(ручка, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &sid,
                                    nullptr, nullptr, nullptr, сд.куда());
  if (код != ERROR_SUCCESS) return Сбой(win::системная(код));
  if (!sid) return Сбой(win::системная(ERROR_INVALID_OWNER));
  win::Локальная<wchar_t> текст;
  if (!ConvertSidToStringSidW(sid, текст.куда())) return Сбой(win::системная());
  return win::узк(текст.get());
}

bool владелецСистемы(const std::string &sid) {
  for (const char *свой : {"S-1-5-18", "S-1-5-32-544",
                           "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"})
    if (sid == свой) return true;
  return false;
}

Итог<std::string> sidУстановщика() {
  win::Ручка токен;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, токен.куда()))
    return Сбой(win::системная());
  return win::пользовательЖетона(токен.get());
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
  // Nobody writes while it is read, but an update may rename the program being
  // hashed (the helper's outdated check reads the running one): a reader that
  // held the rename off made that update fail.
  const win::Файл ф(CreateFileW(win::шир(путь).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!ф) return Сбой(win::системная());
  // A piece at a time: a whole program read at once would stay in the
  // tray's private memory.
  crypto_hash_sha256_state состояние;
  crypto_hash_sha256_init(&состояние);
  std::vector<char> кусок(1 << 20);
  for (;;) {
    const auto прочитано = win::прочитатьЧасть(ф.get(), кусок.data(), кусок.size());
    if (!прочитано) return Сбой(прочитано.error());
    if (*прочитано == 0) break;
    crypto_hash_sha256_update(&состояние, reinterpret_cast<const unsigned char *>(кусок.data()),
                              *прочитано);
  }
  unsigned char дайджест[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&состояние, дайджест);
  return osnova::ВШестнадцатеричный(дайджест, sizeof дайджест);
}

namespace {

// The path itself, never what a link points to.
constexpr DWORD безСсылок = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;

bool равныеПути(const std::string &а, const std::string &б) {
  const std::wstring ша = win::шир(а), шб = win::шир(б);
  return CompareStringOrdinal(ша.c_str(), static_cast<int>(ша.size()), шб.c_str(),
                              static_cast<int>(шб.size()), TRUE) == CSTR_EQUAL;
}

// Where путь, which lies below доверенный, must end up: доверенный's final
// path (a place no user can change) and the rest of путь as it is.
Итог<std::string> ожидаемыйПуть(const std::string &путь, const std::string &доверенный) {
  if (путь.size() <= доверенный.size() + 1 || путь[доверенный.size()] != '\\' ||
      !равныеПути(путь.substr(0, доверенный.size()), доверенный))
    return СбойФ("%s лежит не в %s", путь, доверенный);
  const win::Файл ф(CreateFileW(win::шир(доверенный).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!ф) return Сбой(win::системная(Ф("не открылся %s", доверенный)));
  const auto настоящий = настоящийПуть(ф.get());
  if (!настоящий) return Сбой(настоящий.error());
  return win::соединить(*настоящий, путь.substr(доверенный.size() + 1));
}

Готово тамГдеЖдали(HANDLE ручка, const std::string &ожидаемый) {
  const auto настоящий = настоящийПуть(ручка);
  if (!настоящий) return Сбой(настоящий.error());
  if (!равныеПути(*настоящий, ожидаемый)) return СбойФ("%s ведёт в %s", ожидаемый, *настоящий);
  return {};
}

// Makes the directory with the rights in the same call; false when something
// is already there.
Итог<bool> создатьСПравами(const std::string &путь, const std::string &sddl) {
  win::ЛокальнаяПамять сд;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(win::шир(sddl).c_str(), SDDL_REVISION_1,
                                                            сд.куда(), nullptr))
    return СбойФ("права %q: %w", sddl, win::системная());
  SECURITY_ATTRIBUTES атрибуты{sizeof атрибуты, сд.get(), FALSE};
  if (CreateDirectoryW(win::шир(путь).c_str(), &атрибуты)) return true;
  if (GetLastError() == ERROR_ALREADY_EXISTS) return false;
  return Сбой(win::системная(Ф("не удалось создать каталог %s", путь)));
}

// A new name beside путь for what is moved out of the way.
std::string имяВСторону(const std::string &путь) {
  static std::atomic<unsigned> номер{0};
  return Ф("%s-chuzhoy-%d-%d-%d", путь, static_cast<std::int64_t>(GetTickCount64()),
           static_cast<std::int64_t>(GetCurrentProcessId()), static_cast<std::int64_t>(++номер));
}

enum class Чужой { Удалить, Отодвинуть };

// One round of каталогСПравами and свойКорень: true when the directory is
// ready, false when what stood in its place was removed and the next round
// makes it.
Итог<bool> подготовить(const std::string &путь, const std::string &sddl, Чужой чужой,
                       std::vector<std::string> &отодвинуты) {
  const auto создан = создатьСПравами(путь, sddl);
  if (!создан) return Сбой(создан.error());
  if (*создан) return true;
  const std::wstring w = win::шир(путь);
  // No delete sharing: nobody renames or deletes it while it is checked and locked.
  win::Файл ф(CreateFileW(
      w.c_str(),
      DELETE | READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, безСсылок, nullptr));
  if (!ф) {
    const DWORD код = GetLastError();
    if (код == ERROR_FILE_NOT_FOUND) return false; // gone meanwhile: made anew
    return Сбой(win::системная(Ф("не открылся %s", путь), код));
  }
  if (win::ссылкаОткрытаНеСама(w, ф.get()))
    return СбойФ("%s — ссылка, и она не открылась как ссылка", путь);
  BY_HANDLE_FILE_INFORMATION сведения{};
  if (!GetFileInformationByHandle(ф.get(), &сведения)) return Сбой(win::системная());
  const bool ссылка = сведения.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
  if (!ссылка && !(сведения.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return СбойФ("на месте каталога %s лежит файл", путь);
  bool убрать = ссылка;
  if (!убрать && чужой == Чужой::Отодвинуть) {
    const auto кто = владелец(ф.get());
    if (!кто) return СбойФ("владелец %s: %w", путь, кто.error());
    убрать = !владелецСистемы(*кто);
  }
  if (убрать && чужой == Чужой::Удалить) {
    if (auto у = win::удалитьОткрытое(ф.get()); !у) return СбойФ("ссылка %s: %w", путь, у.error());
    return false;
  }
  if (убрать) {
    const std::string куда = имяВСторону(путь);
    if (auto п = win::переименоватьОткрытое(ф.get(), куда); !п)
      return СбойФ("не удалось отодвинуть чужой %s: %w", путь, п.error());
    отодвинуты.push_back(куда);
    return false;
  }
  const auto ожидаемый = ожидаемыйПуть(путь, win::каталогПути(путь));
  if (!ожидаемый) return Сбой(ожидаемый.error());
  if (auto г = тамГдеЖдали(ф.get(), *ожидаемый); !г) return Сбой(г.error());
  if (auto з = запереть(ф.get(), sddl); !з) return СбойФ("права %s: %w", путь, з.error());
  return true;
}

Итог<std::vector<std::string>> готовить(const std::string &путь, const std::string &sddl,
                                        Чужой чужой) {
  std::vector<std::string> отодвинуты;
  // Each round removes what stood there; one that someone puts back every
  // time is given up on.
  for (int раунд = 0; раунд < 5; ++раунд) {
    const auto готов = подготовить(путь, sddl, чужой, отодвинуты);
    if (!готов) return Сбой(готов.error());
    if (*готов) return отодвинуты;
  }
  return СбойФ("каталог %s не удалось занять: его снова и снова кто-то создаёт", путь);
}

} // namespace

Готово каталогСПравами(const std::string &путь, const std::string &sddl) {
  if (auto г = готовить(путь, sddl, Чужой::Удалить); !г) return Сбой(г.error());
  return {};
}

Итог<std::vector<std::string>> свойКорень(const std::string &путь, const std::string &sddl) {
  return готовить(путь, sddl, Чужой::Отодвинуть);
}

Готово удалитьСвоё(const std::string &путь, const std::string &каталог) {
  const std::wstring w = win::шир(путь);
  const win::Файл ф(CreateFileW(w.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, безСсылок, nullptr));
  if (!ф) {
    const DWORD код = GetLastError();
    if (код == ERROR_FILE_NOT_FOUND || код == ERROR_PATH_NOT_FOUND) return {};
    return Сбой(win::системная(Ф("не удалось удалить %s", путь), код));
  }
  if (win::ссылкаОткрытаНеСама(w, ф.get()))
    return СбойФ("%s — ссылка, и она не открылась как ссылка", путь);
  BY_HANDLE_FILE_INFORMATION сведения{};
  if (!GetFileInformationByHandle(ф.get(), &сведения)) return Сбой(win::системная());
  if ((сведения.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
      !(сведения.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return СбойФ("%s — каталог, а не файл", путь);
  const auto ожидаемый = ожидаемыйПуть(путь, каталог);
  if (!ожидаемый) return Сбой(ожидаемый.error());
  if (auto г = тамГдеЖдали(ф.get(), *ожидаемый); !г)
    return СбойФ("файл лежит не там, где ждали: %w", г.error());
  if (auto у = win::удалитьОткрытое(ф.get()); !у)
    return СбойФ("не удалось удалить %s: %w", путь, у.error());
  return {};
}

std::string почемуЧужое(const СведенияЗаписи &с, const СвойВладелец &свой) {
  if (с.атрибуты & FILE_ATTRIBUTE_REPARSE_POINT) return "ссылка";
  // A directory's count is no name count on every file system (Unix counts
  // its subdirectories), and NTFS gives directories no second name anyway.
  if (!(с.атрибуты & FILE_ATTRIBUTE_DIRECTORY) && с.имён != 1)
    return Ф("у файла имён: %d", static_cast<unsigned long>(с.имён));
  if (с.владелец.empty()) return "владелец не прочитан";
  if (!свой(с.владелец)) return Ф("владелец %s", с.владелец);
  return {};
}

namespace {

// Deeper than anything the helper makes: a deeper tree is a user's.
constexpr int глубинаВнутри = 8;

struct Обход {
  const ПраваВнутри &права;
  const СвойВладелец &свой;
  std::vector<Отодвинуто> отодвинуты;
};

// The entries of the directory held by каталог, whose final path is настоящий
// and whose path below the root is относительный.
Готово прибратьКаталог(HANDLE каталог, const std::string &настоящий,
                       const std::string &относительный, int глубина, Обход &обход) {
  if (глубина > глубинаВнутри)
    return СбойФ("%s: вложено глубже %d уровней", настоящий, глубинаВнутри);
  const auto записи = win::содержимоеОткрытого(каталог);
  if (!записи) return СбойФ("не прочитан каталог %s: %w", настоящий, записи.error());
  for (const win::ЗаписьКаталога &з : *записи) {
    const std::string путь = win::соединить(настоящий, з.имя);
    const std::string отн = относительный.empty() ? з.имя : относительный + "\\" + з.имя;
    const std::wstring w = win::шир(путь);
    // No delete sharing: nobody renames it, or swaps a link in, while it is
    // checked and locked.
    constexpr DWORD делиться = FILE_SHARE_READ | FILE_SHARE_WRITE;
    win::Файл ф(CreateFileW(w.c_str(),
                            DELETE | READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES |
                                FILE_LIST_DIRECTORY | SYNCHRONIZE,
                            делиться, nullptr, OPEN_EXISTING, безСсылок, nullptr));
    bool прочитан = static_cast<bool>(ф);
    if (!ф) {
      const DWORD код = GetLastError();
      if (код == ERROR_FILE_NOT_FOUND || код == ERROR_PATH_NOT_FOUND) continue; // gone meanwhile
      if (код != ERROR_ACCESS_DENIED) return Сбой(win::системная(Ф("не открылся %s", путь), код));
      // A user's descriptor that lets us nothing: the right to delete inside
      // our own directory still moves it aside.
      ф.сбросить(CreateFileW(w.c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, делиться,
                             nullptr, OPEN_EXISTING, безСсылок, nullptr));
      if (!ф) return Сбой(win::системная(Ф("не открылся %s", путь)));
    }
    if (win::ссылкаОткрытаНеСама(w, ф.get()))
      return СбойФ("%s — ссылка, и она не открылась как ссылка", путь);
    BY_HANDLE_FILE_INFORMATION сведения{};
    if (!GetFileInformationByHandle(ф.get(), &сведения)) return Сбой(win::системная());
    // Opened as itself, an entry's final path is its own; any other is a link
    // followed all the same, and acting on it would act on its target.
    if (auto г = тамГдеЖдали(ф.get(), путь); !г) return СбойФ("%s не тронут: %w", путь, г.error());
    СведенияЗаписи с{сведения.dwFileAttributes, сведения.nNumberOfLinks, {}};
    if (прочитан)
      if (const auto кто = владелец(ф.get())) с.владелец = *кто;
    if (const std::string почему = почемуЧужое(с, обход.свой); !почему.empty()) {
      const std::string куда = имяВСторону(путь);
      if (auto п = win::переименоватьОткрытое(ф.get(), куда); !п)
        return СбойФ("не удалось отодвинуть %s (%s): %w", путь, почему, п.error());
      обход.отодвинуты.push_back({путь, куда, почему});
      continue;
    }
    const bool папка = сведения.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    if (auto з2 = запереть(ф.get(), обход.права(отн, папка)); !з2)
      return СбойФ("права %s: %w", путь, з2.error());
    if (!папка) continue;
    // Walked down through a handle without the delete right: a rename inside
    // a directory that someone holds with it fails on sharing.
    ф.сбросить();
    ф.сбросить(CreateFileW(w.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                           делиться, nullptr, OPEN_EXISTING, безСсылок, nullptr));
    BY_HANDLE_FILE_INFORMATION снова{};
    if (!ф || !GetFileInformationByHandle(ф.get(), &снова))
      return Сбой(win::системная(Ф("не открылся %s", путь)));
    if (снова.dwVolumeSerialNumber != сведения.dwVolumeSerialNumber ||
        снова.nFileIndexHigh != сведения.nFileIndexHigh ||
        снова.nFileIndexLow != сведения.nFileIndexLow ||
        (снова.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      return СбойФ("каталог %s подменили", путь);
    if (auto г = прибратьКаталог(ф.get(), путь, отн, глубина + 1, обход); !г) return г;
  }
  return {};
}

} // namespace

Итог<std::vector<Отодвинуто>> прибратьВнутри(const std::string &корень, const ПраваВнутри &права,
                                             const СвойВладелец &свой) {
  const std::wstring w = win::шир(корень);
  // Held without delete sharing for the whole walk: the root cannot be renamed
  // or replaced by a link while its entries are acted on by their paths in it.
  const win::Файл ф(CreateFileW(w.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                безСсылок, nullptr));
  if (!ф) return Сбой(win::системная(Ф("не открылся %s", корень)));
  if (win::ссылкаОткрытаНеСама(w, ф.get()))
    return СбойФ("%s — ссылка, и она не открылась как ссылка", корень);
  BY_HANDLE_FILE_INFORMATION сведения{};
  if (!GetFileInformationByHandle(ф.get(), &сведения)) return Сбой(win::системная());
  if ((сведения.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      !(сведения.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return СбойФ("%s — не каталог", корень);
  const auto ожидаемый = ожидаемыйПуть(корень, win::каталогПути(корень));
  if (!ожидаемый) return Сбой(ожидаемый.error());
  if (auto г = тамГдеЖдали(ф.get(), *ожидаемый); !г) return Сбой(г.error());
  Обход обход{права, свой, {}};
  if (auto г = прибратьКаталог(ф.get(), *ожидаемый, "", 1, обход); !г) return Сбой(г.error());
  return std::move(обход.отодвинуты);
}

Итог<win::Файл> дописыватьКСвоему(const std::string &путь) {
  const std::wstring w = win::шир(путь);
  win::Файл ф(CreateFileW(w.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!ф) return Сбой(win::системная(Ф("не открылся %s", путь)));
  BY_HANDLE_FILE_INFORMATION сведения{};
  if (!GetFileInformationByHandle(ф.get(), &сведения)) return Сбой(win::системная());
  if ((сведения.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      win::ссылкаОткрытаНеСама(w, ф.get()))
    return СбойФ("%s — ссылка", путь);
  if ((сведения.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) ||
      GetFileType(ф.get()) != FILE_TYPE_DISK)
    return СбойФ("%s — не обычный файл", путь);
  if (сведения.nNumberOfLinks != 1)
    return СбойФ("у файла %s имён: %d", путь, static_cast<unsigned long>(сведения.nNumberOfLinks));
  // Short names in the path asked for are no link: compared in their long form.
  std::wstring длинный(32768, L'\0');
  const DWORD n = GetLongPathNameW(w.c_str(), длинный.data(), static_cast<DWORD>(длинный.size()));
  const std::string ожидаемый =
      n > 0 && n < длинный.size() ? win::узк(std::wstring_view(длинный.data(), n)) : путь;
  if (auto г = тамГдеЖдали(ф.get(), ожидаемый); !г) return Сбой(г.error());
  return ф;
}
