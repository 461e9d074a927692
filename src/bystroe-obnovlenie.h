// The tray's background update checks, and the quick update the service's
// task poll asks for.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "obnova/obnova.h"
#include "obshchee.h"
#include "win/lotok.h"

// The offer; with ждать, 12 more attempts 5 s apart while it cannot be had.
Итог<obnova::Ответ> узнатьОбновлениеСОжиданиемСети(bool ждать);
// The same with the fetch and the sleep given.
Итог<obnova::Ответ> узнатьСОжиданием(bool ждать, const std::function<Итог<obnova::Ответ>()> &узнать,
                                     const std::function<void(std::chrono::seconds)> &спать);

// One pass: the update item's title, the one notification per version, and
// the installation when it is the start-up pass or self-updating is on.
// Returns the newer version found, if any.
std::optional<std::string> проходПроверки(bool приЗапуске, lotok::Пункт пункт,
                                          const Итог<obnova::Ответ> &оффер);
// The tray's work on the process's schedule: a pass at start, then 6 hours
// after each pass's end.
void проверятьОбновление(lotok::Пункт пункт);

// The service asked for an update: at most one quick update in 5 minutes.
void пораОбновиться();
// Whether a prompt at this moment is taken (and remembered as the last).
bool приглашениеПринято(std::chrono::steady_clock::time_point сейчас);
