// The file channel with its time limit as an argument. The program always
// waits 25 s (черезФайлы); the tests give a shorter limit to see the end of
// a wait without sitting through it.
#pragma once

#include <chrono>
#include <string>

#include "obshchee.h"

inline constexpr std::chrono::seconds пределФайлов{25};

Готово черезФайлыЗа(const std::string &действие, const std::string &путьКонфигурации,
                    std::chrono::seconds предел);
