// Files and directories the privileged side works in: owner and protected
// access rules from an SDDL text, links told apart, small files read only from
// where they belong, and files held unchanged while in use.
#pragma once

#include <cstddef>
#include <string>

#include "obshchee.h"
#include "win/ruchka.h"

// Owner and DACL of the SDDL text on the object, the DACL protected from
// inheritance. Group and SACL stay as they are.
Готово запереть(const std::string &путь, const std::string &sddl);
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
