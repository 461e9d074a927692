// Files and directories the privileged side works in: owner and protected
// access rules from an SDDL text, links told apart, small files read only from
// where they belong, and files held unchanged while in use.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "obshchee.h"
#include "win/ruchka.h"

// Owner and DACL of the SDDL text on the open object (opened with WRITE_DAC
// and WRITE_OWNER), the DACL protected from inheritance. Group and SACL stay
// as they are.
Готово запереть(HANDLE ручка, const std::string &sddl);
// The owner of the open object (opened with READ_CONTROL), as a SID text.
Итог<std::string> владелец(HANDLE ручка);
// SYSTEM, Administrators or TrustedInstaller: owners no user can be.
bool владелецСистемы(const std::string &sid);

// The directory with the rights of the SDDL text. A new one gets them in the
// very call that makes it. An existing one is opened without following links
// and checked: a link in its place is deleted (the link itself) and the
// directory made anew; anything else that is no directory is refused; its
// final path must be the parent's final path and its name; then the rights
// go on through that handle. For places inside a directory users cannot write.
Готово каталогСПравами(const std::string &путь, const std::string &sddl);
// As каталогСПравами, for a directory in a folder every user may write to
// (ProgramData): an existing one that is a link or whose owner is no owner of
// the system's is taken for a user's and moved aside (renamed through its
// handle to a new name beside it), and the directory made anew. The paths
// things were moved to.
Итог<std::vector<std::string>> свойКорень(const std::string &путь, const std::string &sddl);
// What stands inside the helper's root, as read through its own handle.
struct СведенияЗаписи {
  DWORD атрибуты = 0;
  DWORD имён = 1;       // the file's names (more than one: a hard link)
  std::string владелец; // SID text; empty when it could not be read
};
using СвойВладелец = std::function<bool(const std::string &sid)>;
// Why an entry found inside the helper's root may not stay there: a link, a
// file with a second name, or an owner a user can be. Empty when it stays.
std::string почемуЧужое(const СведенияЗаписи &с, const СвойВладелец &свой = владелецСистемы);
struct Отодвинуто {
  std::string было, стало, почему;
};
// The rights of an entry inside the root (its path below the root), as SDDL.
using ПраваВнутри = std::function<std::string(const std::string &относительный, bool каталог)>;
// A root kept from before holds what was put there while it stood: every
// entry inside is opened as itself, never followed; one that may not stay
// (see почемуЧужое) is renamed aside through its handle, beside itself; every
// other entry gets its rights anew through its handle, directories walked
// down. An entry whose handle is not the entry itself is never acted on: the
// whole walk is refused.
Итог<std::vector<Отодвинуто>> прибратьВнутри(const std::string &корень, const ПраваВнутри &права,
                                             const СвойВладелец &свой = владелецСистемы);
// A file to append to that already stands at путь as itself: opened without
// following links, and refused when it is a link, no plain file, a file with a
// second name, or when its final path is not путь (a link on the way). For a
// privileged run writing into a place a user can change.
Итог<win::Файл> дописыватьКСвоему(const std::string &путь);
// Deletes the file at путь, which must be its own final path and lie inside
// каталог: opened without following links, the checks made on the handle and
// the delete done through it. A missing file counts as deleted.
Готово удалитьСвоё(const std::string &путь, const std::string &каталог);
// The user SID of this process's token, as text.
Итог<std::string> sidУстановщика();
// A reparse point (symbolic link, junction). A path that cannot be read counts
// as no link; one that cannot even be converted counts as a link.
bool этоСсылка(const std::string &путь);
// The file opened for reading; others may only read it while it is held.
Итог<win::Файл> запертьНаЧтение(const std::string &путь);
// At most предел bytes of a file that is no link and lies inside каталог.
Итог<std::string> прочитатьСвоё(const std::string &путь, const std::string &каталог,
                                std::size_t предел);
// The final path of an open handle, without the "\\?\" prefix.
Итог<std::string> настоящийПуть(HANDLE ручка);
// SHA-256 of the file's content, 64 lower-case hex digits.
Итог<std::string> отпечатокФайла(const std::string &путь);
