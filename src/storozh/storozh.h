// The watchdog's pure rules: the tunnel gateway from the adapter's addresses,
// the counts of failed passes and the timing of passes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace storozh {

// The gateway of the tunnel network: the first IPv4 address among the
// adapter's addresses (raw bytes: 4 for IPv4, 16 for IPv6, IPv4-mapped IPv6
// counts as IPv4) with 1 as its last part. Empty when there is none.
std::string Шлюз(const std::vector<std::string> &адреса);

// Passes in a row that failed the same way. Verdicts: 0 healthy, 1 traffic
// goes past the tunnel, 2 the server does not answer.
struct Счётчики {
  int маршрут = 0;
  int тишина = 0;
  int пределМаршрута = 2;
  int пределТишины = 3;

  // Counts a pass's verdict; true when the link is to be reconnected now
  // (the count that reached its limit starts again).
  bool Учесть(int вердикт);
  // The tunnel was found down: a route count taken through it means nothing.
  void ТуннельУпал();
};

} // namespace storozh
