// The rollback guard: the mark an update leaves, the new version's report
// that it came up, and the check that puts the old files back when no report
// came in time.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vozvrat/vozvrat.h"

std::string путьОтметки();
// None when there is no mark or it cannot be read; a mark that cannot be
// decoded is deleted.
std::optional<vozvrat::Отметка> прочитатьОтметку();
void записатьОтметку(const vozvrat::Отметка &отметка);

// After all files of an update are in place.
void отметитьОбновление(const std::string &новая, const std::string &прежняя);
// The new version is alive: the mark and the old files go.
void подтвердитьОбновление();
// The same with the program directory given (none: the old files stay).
void подтвердитьОбновлениеВ(const std::string &каталог);
// The periodic check (every 180 s).
void проверитьВозврат();
// The same for a program directory and a moment given; перезапуск runs when
// files were restored (the program's own restarts the tray).
void проверитьВозвратВ(const std::string &каталог, std::chrono::nanoseconds сейчас,
                       const std::function<void()> &перезапуск);

// The suffix of a file moved aside by an update, kept for the rollback.
inline constexpr char суффиксСтарого[] = ".старый";
bool кончаетсяНаСтарый(std::string_view имя);
// Deletes every ".старый" file of the directory; errors are ignored.
void убратьПрежние(const std::string &каталог);
bool естьПрежние(const std::string &каталог);
// The number of files restored; one in use is left for the next check.
int вернутьПрежние(const std::string &каталог);
