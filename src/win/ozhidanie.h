// The one way to wait for something that cannot be waited on directly: ask
// again at a fixed step until it holds or the time is up.
#pragma once

#include <chrono>
#include <functional>

namespace win {

// Asks условие at once, then every шаг, until it holds (true) or предел has
// passed (false); the last question is asked at the deadline itself.
bool ждатьПока(const std::function<bool()> &условие, std::chrono::milliseconds предел,
               std::chrono::milliseconds шаг);

} // namespace win
