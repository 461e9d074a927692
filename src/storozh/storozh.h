// The watchdog's pure rules: the tunnel gateway from the adapter's addresses,
// the counts of failed passes and the timing of passes.
#pragma once

#include <cstdint>
#include <optional>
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

// When the watchdog's next pass is due, in milliseconds of a steady clock:
// a period after the end of the last pass (a long repair leaves the link the
// whole period to settle), or sooner after a wake (resume from sleep, a
// network change), once the network has had time to come back. Several wakes
// close together give one early pass, due after the last of them.
class Расписание {
public:
  Расписание(std::int64_t период, std::int64_t отсрочка, std::int64_t сейчас)
      : период_(период), отсрочка_(отсрочка), обычный_(сейчас + период) {}

  void Разбудить(std::int64_t сейчас) { ранний_ = сейчас + отсрочка_; }
  std::int64_t Срок() const;
  // A pass starts now: it serves the wakes due by now; a wake that comes
  // during the pass keeps its early pass.
  void ПроходНачат(std::int64_t сейчас);
  // The pass has ended now: the next regular one is a period away.
  void ПроходЗакончен(std::int64_t сейчас) { обычный_ = сейчас + период_; }

private:
  std::int64_t период_, отсрочка_, обычный_;
  std::optional<std::int64_t> ранний_;
};

} // namespace storozh
