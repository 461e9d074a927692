// Host names through the system's resolver, on the calling thread.
#pragma once

#include <string>
#include <vector>

#include "osnova/oshibka.h"

namespace win {

// True for an IPv4 or IPv6 address written out, which needs no look-up.
bool адресЛи(const std::string &хост);

// The addresses of a host name for a TCP port, in the system's order, as texts
// ("192.0.2.1", "2001:db8::1", a zoned one as "fe80::1%4"). IPv6 addresses
// only when this machine can open an IPv6 socket, as curl asks.
osnova::Итог<std::vector<std::string>> адресаИмени(const std::string &хост,
                                                   const std::string &порт);

} // namespace win
