// Link supervision: the link-lost flag and the probes of the tunnel.
#pragma once

#include <cstdint>
#include <string>

// Tells the user once that the link is lost (until it is back).
void уведомитьОбОбрыве(const std::string &текст);
// Tells the user that the link is back, if they were told it was lost.
void связьВосстановлена();

// The tunnel gateway's IPv4 address, or empty text.
std::string шлюзТуннеля();
// One ping of the host by the system's ping; true when a reply came.
bool пингует(const std::string &хост);

// The tunnel adapter's total octet counters.
struct СчётчикиТуннеля {
  std::uint64_t принято = 0, отправлено = 0;
  bool есть = false;
};
СчётчикиТуннеля счётчикиТуннеля();
