// What follows an update: the mark it leaves, the tray's hand-over to the new
// files, the new version's report that it came up (its first accepted answer
// from the service), and the check that puts the old files back when no
// report came in time or the new version would not start.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "obshchee.h"
#include "vozvrat/vozvrat.h"

std::string путьОтметки();
// None when there is no mark or it cannot be read; a mark that cannot be
// decoded is deleted.
std::optional<vozvrat::Отметка> прочитатьОтметку();
void записатьОтметку(const vozvrat::Отметка &отметка);

// Versions rolled back on this computer ("otkaty.json" of the state directory).
vozvrat::Откаты прочитатьОткаты();
// The program does not install this version by itself: it was rolled back here.
bool самаНеСтавится(std::string_view версия);

// After all files of an update are in place.
void отметитьОбновление(const std::string &новая, const std::string &прежняя);
// The running version is alive: its mark and the old files go. A mark of
// another version is left alone.
void подтвердитьОбновление();
// The same with the program directory given (none: the old files stay).
void подтвердитьОбновлениеВ(const std::string &каталог);
// The periodic check (every 180 s): the new version rolls itself back when
// it has not reported in time; a tray of the previous version hands over to
// the new files.
void проверитьВозврат();
// The same for a program directory and a moment given; перезапуск runs when
// the files were restored (the program's own starts the tray of the restored
// files), передать when this process should hand over (none: it does not).
// спросить makes one call to the service before the window is judged run out:
// its answer confirms the version, or shows that the network is there (the
// program's own asks for the offer; none: nothing is asked).
void проверитьВозвратВ(const std::string &каталог, std::chrono::nanoseconds сейчас,
                       const std::function<void()> &перезапуск,
                       const std::function<void()> &передать = {},
                       const std::function<void()> &спросить = {});

// The tray of the previous version hands over to the new files: the new tray
// starts and this process ends once its menu is up. A new version that ends
// or does not come up within the limit is ended and rolled back here, and
// this process goes on as the tray: false. Also false when there is nothing
// to hand over.
bool передатьНовойВерсии();
// The limit for a new tray to bring its menu up.
inline constexpr std::chrono::seconds пределЗапускаНовой{60};

// After an update by command: each new program of the folder must start (say
// an installation message and end well) before anything else runs it; an
// update whose program does not is rolled back at once. The error says which
// program and how it failed.
Готово проверитьНовые(const std::string &каталог);

// The version a program file carries in its data, empty when none is found.
std::string версияФайла(const std::string &путь);

// The suffix of a file moved aside by an update, kept for the rollback.
inline constexpr char суффиксСтарого[] = ".старый";
// A new file that was running when its update was rolled back, moved aside:
// deleted once nothing runs from it.
inline constexpr char суффиксОтменённого[] = ".отменён";
bool кончаетсяНаСтарый(std::string_view имя);
// Deletes every ".старый" and ".отменён" file of the directory; errors are ignored.
void убратьПрежние(const std::string &каталог);
bool естьПрежние(const std::string &каталог);
// The number of files restored. A file in use (a running program) is moved
// aside first, so that all files come back to one version.
int вернутьПрежние(const std::string &каталог);
