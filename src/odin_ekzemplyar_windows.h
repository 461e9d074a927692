// One tray per user session: the named lock that the tray holds for its whole
// life, and the named event through which a second start asks the running copy
// to show its window. Command-line commands and the helper never touch either.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "obshchee.h"

inline constexpr wchar_t имяЗамкаЗначка[] = L"Local\\ZELK-znachok";
inline constexpr wchar_t имяСигналаОкна[] = L"Local\\ZELK-pokazat-okno";
// The installation asks the running tray to close before it replaces its files.
inline constexpr wchar_t имяСигналаЗакрыться[] = L"Local\\ZELK-zakryt-znachok";
// A tray started to take over after an update says here that its menu is up.
inline constexpr wchar_t имяСигналаГотовности[] = L"Local\\ZELK-znachok-gotov";

// True when this process may run the tray: it now holds the lock (kept open
// until the process ends), or the lock could not be made, or the name is
// another user's object (journalled). False when another copy holds it.
bool занятьЕдинственность();
// Lets the lock go (a restart hands it to the new tray); true when it was held.
bool отпуститьЕдинственность();
// A request another process can make of the running tray: the named event it
// signals, what the tray does, the journal line.
struct Просьба {
  std::wstring имя;
  std::function<void()> исполнить;
  const char *строка = "";
};
// One task listens for all of the tray's requests (a thread each would idle
// for the tray's whole life); returns only when its wait fails, or when стоп
// (a handle as void *, or null) is signalled. A request whose event cannot be
// made is journalled and left out.
void слушатьПросьбы(const std::vector<Просьба> &просьбы, void *стоп = nullptr);

// Signals the running copy; true when the signal was delivered.
bool попроситьПоказатьОкно();
// The running copy's request: show the window.
Просьба просьбаОбОкне();
// Whether a tray holds the lock in this session now.
bool значокРаботает();
// Asks the running tray to close; true when the request was delivered.
bool попроситьЗакрыться();
// The running copy's request: close.
Просьба просьбаЗакрыться(std::function<void()> закрыться);
// A tray started to take over after an update: its menu is up.
void объявитьГотовность();
// An update by command asks the tray running from the same program folder to
// hand over to the new files; true when such a tray got the request.
bool попроситьПерезапуск(const std::string &каталог);
// The tray's request: take up the new files of its own program folder.
Просьба просьбаПерезапуска(const std::string &каталог, std::function<void()> перейти);

// The same under other names, for the tests. A lock taken through
// занятьЗамок is closed when its owner is, as when the process ends.
struct ЗанятыйЗамок {
  bool можно = false;
  std::shared_ptr<void> ручка; // empty when not taken
};
ЗанятыйЗамок занятьЗамок(const wchar_t *имя);
bool попроситьПоказать(const wchar_t *имя);
// стоп: a handle (as void *) whose signal also ends the wait, or null.
void слушатьПросьбы(const wchar_t *имя, const std::function<void()> &показать, void *стоп,
                    const char *строка = "одна копия: повторный запуск — показываю окно");
