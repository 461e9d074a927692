// The main window of the tray: a small fixed window on a thread of its own,
// built on the first show and then only shown and hidden.
#pragma once

#include "raskladka/okno.h"
#include "win/okno.h"

// Shows the window (building it the first time) and refreshes it; from any
// task, any number of times: quick calls together build one window.
void показатьОкно();
// The full refresh: the account asked again, the view drawn; nothing without a window.
void обновитьОкно();
// The light refresh of the state line and the connect button.
void обновитьСостояниеСвязи();
// The pick button shown or hidden, and the window laid out again.
void показатьПодбор(bool показать);
// Places the controls by the window's state and resizes the window.
void разложить(bool вошёл);

// The window (0 while there is none) and its controls by layout element.
okno::Ручка ручкаОкна();
okno::Ручка элементОкна(raskladka::Элемент э);
// A control's text written and read (at most 255 UTF-16 units).
void текстОкна(raskladka::Элемент э, const std::string &текст);
std::string прочитатьТекст(raskladka::Элемент э);
