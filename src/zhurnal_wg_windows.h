// The tail of WireGuard's own log, sent to the service when the tunnel fell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The lines of "wireguard.exe /dumplog" output about our tunnel or WireGuard's
// manager, trimmed, at most the last 40.
std::vector<std::string> строкиЖурналаWG(const std::string &вывод);

// Sends the tail of WireGuard's log for the service (nothing when WireGuard
// is not installed); a dump that failed without output is reported as such.
void отправитьЖурналWG(std::int64_t usi);
