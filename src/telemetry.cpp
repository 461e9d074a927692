#include "telemetry.h"

#include <mutex>

#include "store.h"
#include "zhurnal.h"

namespace {
std::mutex замокОтправки;
ОтправкаЖурнала отправка;
} // namespace

void задатьОтправкуЖурнала(ОтправкаЖурнала о) {
  std::lock_guard з(замокОтправки);
  отправка = std::move(о);
}

void слитьЛогВОблако(bool изФатальной) {
  // Each flush takes a disjoint part of the buffer, so two flushes at once
  // never send a line twice; the lock is not held over the network.
  const std::vector<std::string> строки = забратьОблако();
  if (строки.empty()) return;
  std::string токен;
  if (изФатальной) {
    if (auto s = прочитатьСостояние()) токен = s->Token().value_or("");
  } else {
    токен = loadState().Token().value_or("");
  }
  ОтправкаЖурнала о;
  {
    std::lock_guard з(замокОтправки);
    о = отправка;
  }
  if (!о) return; // no sender yet: the lines are lost, as with a failed upload
  for (const auto &пакет : нарезать(строки)) о(токен, пакет);
}
