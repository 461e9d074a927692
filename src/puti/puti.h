// Windows paths as text: lexical clean-up and containment, without asking the
// file system.
#pragma once

#include <string>
#include <string_view>

namespace puti {

// Backslashes for slashes, repeated separators collapsed, "." dropped and ".."
// resolved against the part before it (never above the root or the volume).
// A drive ("C:") or a share ("\\server\share") stays in front as it is.
std::string Очистить(std::string_view путь);

// Whether путь lies below каталог: both cleaned and compared without regard to
// letter case. A directory is not inside itself.
bool Внутри(std::string_view путь, std::string_view каталог);

// Whether both name the same place: both cleaned and compared without regard
// to letter case.
bool Тот(std::string_view путь, std::string_view другой);

} // namespace puti
