// The octet counters of a network adapter, by its name (alias).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace win {

struct Счётчики {
  std::uint64_t принято = 0, отправлено = 0;
};
// Empty when there is no adapter of that name or it cannot be read.
std::optional<Счётчики> счётчикиАдаптера(const std::string &имя);

} // namespace win
