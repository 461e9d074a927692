// Where a release file may be downloaded from: https, and one of the allowed
// hosts exactly.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "osnova/oshibka.h"

namespace istochnik {

struct ЧастиАдреса {
  std::string схема; // as written
  std::string хост;  // without the port and user part, brackets of an IPv6 address removed
};
// Parses an absolute or relative address the way a browser's parser would
// refuse it: control characters, blanks in the host, a bad escape, a bad
// port, an unclosed bracket, a colon in a first segment that is no scheme.
std::optional<ЧастиАдреса> Разобрать(std::string_view адрес);

// Against the hosts given; the host is compared exactly, letter case included.
osnova::Готово ПроверитьСреди(std::string_view адрес, std::span<const char *const> хосты);
// Against the download hosts built into the program.
osnova::Готово Проверить(std::string_view адрес);

} // namespace istochnik
