// The tray role: the icon with its menu, one menu action at a time, the
// status line in the menu, and the three settings the menu switches.
#pragma once

#include <string>

#include "win/lotok.h"

// Runs the tray until the user chooses "Закрыть"; with показатьСразу the
// window opens as soon as the menu exists.
// безЧеловека: started by the program itself (a hand-over, a crash), so that
// nothing it does on its own at start may ask for consent.
void команда_окно(bool показатьСразу, bool безЧеловека = false);

void переключитьСамообновление(lotok::Пункт пункт);
void переключитьСтрогий(lotok::Пункт пункт);
void переключитьАвтозапуск(lotok::Пункт пункт);
// What the strict-routing switch means, said once it is switched.
std::string поясНастройки(bool строгий);

// The items other parts retitle; empty until the menu exists.
struct ПунктыЗначка {
  lotok::Пункт статус, баланс, услуги, обновление;
};
ПунктыЗначка пунктыЗначка();
