// Installing and removing the helper service (elevated), the client's offer
// of it, and the reinstall of an outdated copy.
#pragma once

#include <string>
#include <string_view>

#include "obshchee.h"

void команда_служба_поставить();
// целиком: the program's removal; the service copy, its journal and the
// helper's root go too.
void команда_служба_снять(bool целиком = false);
// Client side: one elevation prompt, then waits for the service to run.
Готово поставитьПомощника();
// Reinstalls a helper whose copy differs from this program, once per version.
void переставитьУстаревшегоПомощника();
bool помощникУстарел();
std::string путьСлужебнойКопии();
std::string путьОтказаОтПерестановки();
// The content of the program at путь for the service copy. With a publisher
// (release builds), only when the file carries that publisher's valid
// signature; without one (dev builds), the journal says the check is off.
Итог<std::string> программаДляСлужбы(const std::string &путь, std::string_view издатель);
// The service copy written as a new file and moved over the old one.
Готово положитьКопию(std::string_view данные, const std::string &куда);
