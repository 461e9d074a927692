// The program's one set of file operations: whole files read, written and
// replaced, directories made, files and trees deleted without following links.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "osnova/oshibka.h"
#include "win/ruchka.h"

namespace win {

// The error of a path that does not exist (the file, or a directory on the
// way to it); recognised by identity, inside the error that names the path.
extern const osnova::Ошибка нетФайла;

// The whole file. Readers never stand in the way: others may write, replace or
// delete the file meanwhile. A missing file fails with нетФайла in the error;
// any other failure carries the system's code (КодСистемы).
osnova::Итог<std::string> прочитатьФайл(const std::string &путь);
// What is left of the open file, at most предел bytes; the error is the system's.
osnova::Итог<std::string> прочитатьВсё(HANDLE h, std::size_t предел = SIZE_MAX);
// One read of what the handle has: the count that arrived, 0 at the end; the
// error is the system's.
osnova::Итог<std::size_t> прочитатьЧасть(HANDLE h, char *буфер, std::size_t n);
// Writes all of данные to the handle; the error is the system's.
osnova::Готово записатьВсё(HANDLE h, std::string_view данные);
// Creates or overwrites the file in place; the error names the path.
osnova::Готово записатьФайл(const std::string &путь, std::string_view данные);
// Replaces the file as a whole, so that a reader sees the old or the new
// content and never a part: a new file of our own beside it (never one that
// already exists), written and flushed, then moved over the old one with
// write-through. A target held by another process (a sharing violation, a
// running program) is retried for 5 seconds. On failure the old file stays
// and the new one is deleted.
osnova::Готово заменитьФайл(const std::string &путь, std::string_view данные);
// Something is at the path: a file, a directory or a link.
bool естьПуть(const std::string &путь);
// A file is at the path (no directory).
bool естьФайл(const std::string &путь);
// The directory with its parents; an existing one is fine.
osnova::Готово создатьКаталоги(const std::string &путь);
// Append-only access, created when missing: each write lands whole at the end,
// wherever other handles left their position. Deleting and renaming are
// shared, so that the file can be rotated while others hold it.
Файл открытьДляДописывания(const std::string &путь);
// Deleting. A link (symbolic link, junction, any reparse point) is deleted
// itself: never followed, never descended into. A path that does not exist
// counts as deleted.
// A file or a link; a directory is refused.
osnova::Готово удалитьФайл(const std::string &путь);
// A file, a link, or a directory with everything in it.
osnova::Готово удалитьДерево(const std::string &путь);
// Deletes a link (to a file or to a directory) without following it; anything
// that is no link stays.
void убратьСсылку(const std::string &путь);

// Acting on an open handle, whatever its path names meanwhile.
// Deletes what the handle holds once every handle to it is closed.
osnova::Готово удалитьОткрытое(HANDLE ручка);
// Renames what the handle holds (opened with DELETE) to the full path новый on
// the same volume; an existing новый is never replaced.
osnova::Готово переименоватьОткрытое(HANDLE ручка, const std::string &новый);
// The path names a link but the handle holds no link: the system followed it
// although asked not to (Wine does with Linux links; on NTFS only a link made
// between the look and the open does). Such a handle is never acted on: its
// delete or rename would land on the link's target.
bool ссылкаОткрытаНеСама(const std::wstring &путь, HANDLE ручка);

struct ЗаписьКаталога {
  std::string имя;
  DWORD атрибуты;
  FILETIME изменён;
};
// The entries of a directory, "." and ".." left out; none when it cannot be read.
std::vector<ЗаписьКаталога> содержимоеКаталога(const std::string &каталог);
// The entries of the directory the handle holds (opened with
// FILE_LIST_DIRECTORY), whatever its path names meanwhile; the error is the
// system's.
osnova::Итог<std::vector<ЗаписьКаталога>> содержимоеОткрытого(HANDLE каталог);

} // namespace win
