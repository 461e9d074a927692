// What several benchmarks measure alike: this process's CPU time and a median.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

// User and kernel time of this process so far, in seconds.
inline double процессор() {
  FILETIME создан, завершён, ядро, пользователь;
  GetProcessTimes(GetCurrentProcess(), &создан, &завершён, &ядро, &пользователь);
  const auto в = [](FILETIME f) {
    return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32 | f.dwLowDateTime) / 1e7;
  };
  return в(ядро) + в(пользователь);
}

inline double медиана(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
