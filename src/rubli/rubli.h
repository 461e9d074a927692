// Amounts of money as the balance and the charges show them.
#pragma once

#include <cstdint>
#include <string>

namespace rubli {

// Whole roubles, halves away from zero, digits grouped: "1 235 руб.", "−1 500 руб."
// (U+2212 minus, U+00A0 between groups). A balance that rounds to zero has no sign.
std::string Словами(double рублей);

// The digits of n with a no-break space (U+00A0) between groups of three, when there
// are four digits or more: "999", "1 000", "1 234 567".
std::string сРазрядами(std::uint64_t n);

} // namespace rubli
