// Whole small files and directory trees, for the places that need nothing more.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "osnova/oshibka.h"
#include "win/ruchka.h"

namespace win {

// Readers never stand in the way: others may write, replace or delete the file
// meanwhile.
osnova::Итог<std::string> прочитатьФайл(const std::string &путь);
// Writes all of данные to the handle; the error is the system's.
osnova::Готово записатьВсё(HANDLE h, std::string_view данные);
// Creates or replaces the file; the error names the path.
osnova::Готово записатьФайл(const std::string &путь, std::string_view данные);
// The directory with its parents; an existing one is fine.
osnova::Готово создатьКаталоги(const std::string &путь);
// Append-only access, created when missing: each write lands whole at the end,
// wherever other handles left their position. Deleting and renaming are
// shared, so that the file can be rotated while others hold it.
Файл открытьДляДописывания(const std::string &путь);
// Deletes a link (to a file or to a directory) without following it; anything
// that is no link stays.
void убратьСсылку(const std::string &путь);

} // namespace win
