// Autostart of the tray icon with Windows, through the user's Run key.
#pragma once

#include <string>

#include "obshchee.h"

// The tray program: "zelk-tray.exe" beside this one when it exists, else this one.
Итог<std::string> путьКЗначку();
// The Run value's data: the quoted tray program and " tray".
Итог<std::string> значениеАвтозапуска();
Готово автозапускВключить();
Готово автозапускВыключить();
bool автозапускВключён();
// At tray start: rewrites an existing value that is out of date; never creates one.
void автозапускОбновитьЕслиНадо();
// After a successful connect: switches autostart on once, unless the user settled it.
void автозапускПоУмолчанию();
void команда_автозапуск(const std::string &слово);
