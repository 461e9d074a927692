// Key pairs for the tunnel and the check of an issued configuration against the
// pair it must have been issued for.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "osnova/tayna.h"

namespace pary {

// Both keys as standard base64 with padding (44 characters).
struct Пара {
  osnova::Тайна закрытый;
  std::string открытый;
};

// The 32 random bytes made a valid X25519 private scalar: the three lowest bits of
// the first byte cleared, the top bit of the last cleared and the one below it set.
std::array<std::uint8_t, 32> Зажать(std::array<std::uint8_t, 32> байты);

// The pair made from 32 random bytes: the clamped scalar and its public key.
// Nothing when the public key cannot be derived.
std::optional<Пара> ПараИз(const std::array<std::uint8_t, 32> &случайные);

// Whether a binding (what the server says it issued) fits this computer's pair for
// the wanted service. Nothing when it fits; otherwise why not, worded for the user.
std::optional<std::string> Сверить(std::int64_t услугаПривязки, std::string_view устройствоПривязки,
                                   std::int64_t поколениеПривязки, std::string_view ключПривязки,
                                   std::int64_t услуга, std::string_view устройство,
                                   std::string_view ключПары, std::int64_t поколениеПары,
                                   bool параЕсть);

} // namespace pary
