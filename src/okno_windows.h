// The main window of the tray.
#pragma once

// Shows the main window, from any task. The window itself arrives with its
// own change; until then the request is journalled and said on the status line.
void показатьОкно();
