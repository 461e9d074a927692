// The system's open-file dialog.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace win {

// The chosen file's path, or empty text when the user cancelled. Filters are
// (name, pattern) pairs; the dialog has no owner window and leaves the
// current directory as it was.
std::string выбратьФайл(const std::string &заголовок,
                        const std::vector<std::pair<std::string, std::string>> &фильтры);

} // namespace win
