// Byte counts as short texts, with binary units.
#pragma once

#include <cstdint>
#include <string>

namespace trafik {

// One day of traffic as the service counts it.
struct День {
  std::string Дата; // YYYY-MM-DD
  std::int64_t Байт = 0;
};

// "0 Б", "1023 Б", "1.5 КБ", "1.0 МБ", "1.00 ГБ"; anything below one byte is "0 Б".
std::string Кратко(std::int64_t байты);

} // namespace trafik
