// The client's way to the helper: the pipe first, and for an older helper
// without one, a task file in "sluzhba" and an answer file in "otvet" or
// "sluzhba".
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "obshchee.h"

// The pipe first; the file channel of an older helper only when there is no pipe.
Готово черезПомощника(const std::string &действие, const std::string &путьКонфигурации);
// The file channel, waiting 25 s for the answer.
Готово черезФайлы(const std::string &действие, const std::string &путьКонфигурации);
// The same with the time limit as an argument, so that the tests see the end
// of a wait without sitting through it.
inline constexpr std::chrono::seconds пределФайлов{25};
Готово черезФайлыЗа(const std::string &действие, const std::string &путьКонфигурации,
                    std::chrono::seconds предел);

std::string путьЗадания();
std::string путьКонфига();
std::string путьОтвета();
std::string прежнийПутьОтвета();
struct ОтветФайлом {
  std::string метка, ошибка;
  std::int64_t время = 0;
};
// The answer carrying this label, from the current place or the older one.
std::optional<ОтветФайлом> прочитатьОтвет(const std::string &метка);
