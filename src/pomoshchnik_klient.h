// The client's way to the helper: the pipe first, and for an older helper
// without one, a task file in "sluzhba" and an answer file in "otvet" or
// "sluzhba".
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "obshchee.h"
#include "osnova/tayna.h"

// The pipe first; when there is no pipe, the file channel, but only for an
// older helper: the configuration (empty for "opustit") goes from memory.
Готово черезПомощника(const std::string &действие, const osnova::Тайна &конфиг);
// The file channel, waiting 25 s for the answer.
Готово черезФайлы(const std::string &действие, const osnova::Тайна &конфиг);
// The same with the time limit as an argument, so that the tests see the end
// of a wait without sitting through it.
inline constexpr std::chrono::seconds пределФайлов{25};
Готово черезФайлыЗа(const std::string &действие, const osnova::Тайна &конфиг,
                    std::chrono::seconds предел);

// The first version whose helper serves the pipe alone.
inline constexpr char перваяВерсияСКаналом[] = "7.4";
// Whether a helper whose service copy carries this version (empty when none
// was found) is of the older generation that reads the file channel.
bool помощникПрежний(std::string_view версияКопии);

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
