// Whether a tray that died of a fault may start a fresh copy of itself. The
// count travels with the copies: each is started with the moments of the
// restarts before it, so a fault that comes back at once ends after a few
// rounds instead of restarting for ever, and a tray the user starts anew
// begins with a clean slate.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vozrozhdenie {

inline constexpr int пределЗаЧас = 3;
inline constexpr std::int64_t час = 3600;

struct Решение {
  bool можно = false;
  // The restarts of the last hour, this one included when allowed: what the
  // new copy is given.
  std::vector<std::int64_t> моменты;
};

// The moments (Unix seconds) as the command line carries them: "t1,t2,t3".
// Parts that are no whole positive number are dropped.
std::vector<std::int64_t> Разобрать(std::string_view текст);
std::string Записать(const std::vector<std::int64_t> &моменты);

// A restart is allowed while fewer than пределЗаЧас happened in the hour before
// сейчас. Moments from the future (a clock set back) count as recent.
Решение Решить(const std::vector<std::int64_t> &прежние, std::int64_t сейчас);

} // namespace vozrozhdenie
