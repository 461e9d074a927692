// The tunnel run by WireGuard for Windows: its program, the state of its
// service, lowering it, and closing WireGuard's own manager window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imena.h"
#include "obshchee.h"

// WireGuard's program under Program Files, else under Program Files (x86),
// as the system names them; empty when WireGuard is not installed.
std::string wireguardExe();

bool туннельРаботает();
// The same asked of the service manager directly, without starting sc: for the
// tray's watcher, which asks every 5 seconds (an sc process each time would be
// most of the idle tray's cost).
bool туннельРаботаетБыстро();
bool службаЕсть();
// Prints one line: "Туннель: не поднят", "Туннель: служба есть, но не
// запущена" or "Туннель: работает".
void состояниеТуннеля();

// Removes the tunnel service; nothing at all when there is none.
void опустить();

// The failure (output and error together) is about missing rights.
bool нужныПрава(std::string_view вывод, const std::optional<Ошибка> &ошибка);

// Processes of WireGuard's manager: "wireguard.exe" in this process's own
// session, never in session 0 (WireGuard's services, the tunnel among them).
Итог<std::vector<std::uint32_t>> окнаМенеджера();
// Whether this run may close the manager: only a run of the user's own, in a
// session of its own. Never the service (LocalSystem: its HKCU is the .DEFAULT
// user's, and its session 0 holds no manager of anyone's) nor an elevated
// sub-command, which acts for the user only in what it was started for.
bool менеджерЗакрывать(bool сПравами, bool локальнаяСистема, std::uint32_t сеанс);
// Ends WireGuard's manager of this session and removes its autostart of this
// user, so that only our icon is left by the clock; nothing in a privileged run.
void спрятатьМенеджер();

// The helper service: running, and installed at all.
bool помощникРаботает();
bool помощникУстановлен();
