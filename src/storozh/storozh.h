// The watchdog's pure rules: the tunnel gateway from the adapter's addresses.
#pragma once

#include <string>
#include <vector>

namespace storozh {

// The gateway of the tunnel network: the first IPv4 address among the
// adapter's addresses (raw bytes: 4 for IPv4, 16 for IPv6, IPv4-mapped IPv6
// counts as IPv4) with 1 as its last part. Empty when there is none.
std::string Шлюз(const std::vector<std::string> &адреса);

} // namespace storozh
