// The speed test of the link through the tunnel: the service's response time,
// download and upload against its measuring endpoints.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "obshchee.h"
#include "zamer/zamer.h"

// The time of one health request to the service, in nanoseconds; 0 when it failed.
std::int64_t замерЗадержки();

// The user's sentence for a measuring request the service refused.
Ошибка поПоводуЗамера(long статус);

// One download measurement: its rate, and the bytes that arrived.
struct Принято {
  double мбит = 0;
  std::int64_t байт = 0;
};
Итог<Принято> приёмЗамера(const std::string &token);
// Download and upload speed in Mbit/s through the speed client.
Итог<double> замерПриёма(const std::string &token);
Итог<double> замерОтдачи(const std::string &token, double приёмМбит);

// The whole test. With an error the result holds what was measured before it
// (the latency); a failed upload after a good download is no error.
struct [[nodiscard]] ИтогЗамера {
  zamer::Скорость скорость;
  std::optional<Ошибка> ошибка;
};
ИтогЗамера замеритьСкорость();

// The tray's menu action and the command line's command.
void замерИзМеню();
void команда_скорость();

// Whether two addresses name the same server: scheme, host (in any letter
// case) and port (the scheme's own when none is written). The speed client
// sends the token only there.
bool тотЖеСервер(const std::string &а, const std::string &б);
