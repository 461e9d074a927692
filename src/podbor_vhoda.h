// Picking a faster entry point: measure, switch, measure again, and return
// to the previous entry when the new one is worse.
#pragma once

#include <cstdint>
#include <string>

// The median of five health probes in whole ms; −1 when fewer than three answered.
std::int64_t замерОтклика();

// The pick command. Returns the last line it told the user (empty when it
// stopped before measuring), for the window's hint.
std::string команда_подобрать_вход();
