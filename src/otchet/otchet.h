// The support report and the one-line status as text, from facts gathered
// elsewhere: every wording of the report lives here, the gathering does not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace otchet {

enum class Конфигурация { Нет, БезФайла, НаМесте };

// The selected service's key pair.
struct Ключ {
  std::string открытый;
  std::int64_t поколение = 0;
  Конфигурация конфигурация = Конфигурация::Нет;
  std::int64_t поколениеКонфигурации = 0;
};

// What the route check learned: the service's answer, or its failure; the
// tunnel gateway is asked only when the service named no expected exit.
struct Маршрут {
  std::optional<std::string> ошибка;
  std::string видит, ожидался;
  std::string шлюз; // empty: the tunnel has no address
  bool шлюзОтвечает = false;
};

struct Факты {
  std::string когда; // local time, DD.MM.YYYY hh:mm
  std::string версия;
  bool строгий = false;
  std::string компьютер;
  bool автозапуск = false;
  std::string wireguard; // wireguard.exe; empty when not found
  bool туннель = false;
  std::int64_t услуга = 0;
  std::optional<Ключ> ключ;
  std::string вход, оплаченоДо; // empty when unknown
  Маршрут маршрут;
  // Nanoseconds of one request through the tunnel, below 1 when it failed;
  // absent while the tunnel is down.
  std::optional<std::int64_t> задержка;
  std::string журнал; // the journal's last lines
  std::string сеть;   // what ipconfig printed, tidied
};

// The whole report; every line ends with a line feed.
std::string Собрать(const Факты &ф);
// The route check's line, without its line feed.
std::string СтрокаМаршрута(const Маршрут &м);
// "v7.4 · подключено · услуга №5 · срок 2026-12-31": the paid-until date's
// first 10 bytes, "—" when it is shorter.
std::string Кратко(std::string_view версия, bool подключено, std::int64_t услуга,
                   std::string_view срок);

} // namespace otchet
