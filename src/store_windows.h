// Sealed secrets (DPAPI, bound to the user and to the purpose).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "obshchee.h"
#include "osnova/tayna.h"

// The entropy of a secret: the product's part, the word, the service's part
// and the service number.
std::string purpose(std::string_view слово, std::int64_t usi);
Итог<std::string> seal(const std::string &plain, const std::string &entropy);
Итог<osnova::Тайна> open(const std::string &envelope, const std::string &entropy);
