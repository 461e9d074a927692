// A network adapter by its name (alias): its octet counters and addresses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win {

struct Счётчики {
  std::uint64_t принято = 0, отправлено = 0;
};
// Empty when there is no adapter of that name or it cannot be read.
std::optional<Счётчики> счётчикиАдаптера(const std::string &имя);
// The adapter's unicast addresses in the system's order, each as its raw bytes
// (4 for IPv4, 16 for IPv6). Empty when there is no such adapter.
std::vector<std::string> адресаАдаптера(const std::string &имя);

} // namespace win
