// Files and directories the privileged side works in: owner and protected
// access rules from an SDDL text, links told apart, small files read only from
// where they belong, and files held unchanged while in use.
#pragma once

#include <cstddef>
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
