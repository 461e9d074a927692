#include "skorost.h"

#include <algorithm>
#include <chrono>

#include "api.h"

std::int64_t замерЗадержки() {
  const auto начало = std::chrono::steady_clock::now();
  if (!call("GET", "/v1/health", "")) return 0;
  const auto прошло = std::chrono::steady_clock::now() - начало;
  // A success faster than the clock's step still counts as measured.
  return std::max<std::int64_t>(
      1, std::chrono::duration_cast<std::chrono::nanoseconds>(прошло).count());
}
