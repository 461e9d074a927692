/*
 * Derives a gateway text from raw adapter addresses and decides from a run of pass verdicts when
 * to reconnect.
 */
#include "storozh/storozh.h"

#include <cstdio>

namespace storozh {

namespace {

bool отображённыйIPv4(const std::string &а) {
  if (а.size() != 16) return false;
  for (int i = 0; i < 10; ++i)
    if (а[i] != 0) return false;
  return static_cast<unsigned char>(а[10]) == 0xFF && static_cast<unsigned char>(а[11]) == 0xFF;
}

} // namespace

std::string Шлюз(const std::vector<std::string> &адреса) {
  for (const std::string &а : адреса) {
    const char *b = nullptr;
    if (а.size() == 4)
      b = а.data();
    else if (отображённыйIPv4(а))
      b = а.data() + 12;
    if (!b) continue;
    char т[16];
    std::snprintf(т, sizeof т, "%u.%u.%u.1", static_cast<unsigned char>(b[0]),
                  static_cast<unsigned char>(b[1]), static_cast<unsigned char>(b[2]));
    return т;
  }
  return {};
}

bool Счётчики::Учесть(int вердикт) {
  switch (вердикт) {
  case 1:
    тишина = 0;
    // With the default limit of 2, the first verdict 1 gives false and the second true. A
    // different verdict in between zeroes this count, so only consecutive failures add up.
    if (++маршрут < пределМаршрута) return false;
    маршрут = 0;
    return true;
  case 2:
    маршрут = 0;
    if (++тишина < пределТишины) return false;
    тишина = 0;
    return true;
  default:
    маршрут = 0;
    тишина = 0;
    return false;
  }
}

void Счётчики::ТуннельУпал() {
  маршрут = 0;
}

} // namespace storozh
