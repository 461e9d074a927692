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

// Processes of WireGuard's manager: "wireguard.exe" outside session 0.
Итог<std::vector<std::uint32_t>> окнаМенеджера();
// Ends WireGuard's manager and removes its autostart, so that only our icon
// is left by the clock.
void спрятатьМенеджер();

// The helper service: running, and installed at all.
bool помощникРаботает();
bool помощникУстановлен();
