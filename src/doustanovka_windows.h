// Finishing the installation: what ustanovka.bat asks of the program itself.
#pragma once

// Autostart, the helper service and a missing WireGuard; prints nothing and
// always ends normally (whatever failed is done again on the connect road).
void команда_доустановить();
// The desktop shortcut "ZELK" to the tray program beside this one.
void команда_ярлык();
// The program's folder in the user's search path, once.
void команда_в_путь();
// Asks the tray of this session to close and waits until it has.
void команда_закрыть_значок();
