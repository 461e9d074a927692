// The service number a command is given on its command line.
#pragma once

#include <cstdint>
#include <string_view>

#include "osnova/oshibka.h"

namespace nomer {

// A decimal integer with an optional sign and nothing around it. A text that
// is no number means 0 (the selected service), as an absent one does; digits
// that do not fit the number type name no service at all and are refused, so
// that a mistyped number never falls back to the selected service.
osnova::Итог<std::int64_t> Услуги(std::string_view текст);

} // namespace nomer
