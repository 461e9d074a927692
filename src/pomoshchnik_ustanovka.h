// Installing and removing the helper service (elevated), the client's offer
// of it, and the reinstall of an outdated copy.
#pragma once

#include <string>

#include "obshchee.h"

void команда_служба_поставить();
void команда_служба_снять();
// Client side: one elevation prompt, then waits for the service to run.
Готово поставитьПомощника();
// Reinstalls a helper whose copy differs from this program, once per version.
void переставитьУстаревшегоПомощника();
bool помощникУстарел();
std::string путьСлужебнойКопии();
std::string путьОтказаОтПерестановки();
Готово скопироватьФайл(const std::string &откуда, const std::string &куда);
