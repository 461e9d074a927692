/*
 * Builds PowerShell commands and runs them to keep one outbound block rule per listed program in
 * Windows Firewall. Both functions that apply the stored list read it with loadState, clear the
 * rules by name pattern, then add them one path at a time. Failures go to the log and are not
 * returned to the caller.
 */
#include "programmy_windows.h"

#include "komanda_windows.h"
#include "obolochka/obolochka.h"
#include "obshchee.h"
#include "store.h"
#include "win/vybor.h"
#include "zhurnal.h"

namespace {

// Start of each rule's display name, which removal matches on; after a change here, rules added
// under the old text are no longer found.
constexpr char имяПравил[] = "ZELK-только-через-VPN";

ОбщийВывод powershell(const std::string &команда) {
  return общийВывод(::команда(системнаяПрограмма("powershell"),
                              {"-NoProfile", "-NonInteractive", "-Command", команда}));
}

} // namespace

std::string командаЗапрета(const std::string &путь) {
  const std::string имя = obolochka::Кавычки(Ф("%s: %s", имяПравил, путь));
  return Ф("if (-not (Get-NetFirewallRule -DisplayName %s -ErrorAction SilentlyContinue)) { "
           "New-NetFirewallRule -DisplayName %s -Direction Outbound -Action Block -Program %s "
           "-InterfaceType Wired,Wireless -Profile Any | Out-Null }",
           имя, имя, obolochka::Кавычки(путь));
}

std::string командаСнятия() {
  return Ф("Get-NetFirewallRule -ErrorAction SilentlyContinue | Where-Object { $_.DisplayName "
           "-like %s } | "
           "Remove-NetFirewallRule -ErrorAction SilentlyContinue",
           obolochka::Кавычки(std::string(имяПравил) + "*"));
}

// Paths are trimmed and blank ones skipped; a failed path is logged and the loop goes on.
void заперетьПрограммы(const std::vector<std::string> &пути) {
  for (const auto &п : пути) {
    const std::string путь(osnova::Обрезать(п));
    if (путь.empty()) continue;
    const ОбщийВывод итог = powershell(командаЗапрета(путь));
    if (итог.сбой)
      лог("программы: не удалось запереть %s: %v %s", путь, *итог.сбой,
          osnova::Обрезать(итог.вывод));
    else
      лог("программы: %s ходит только через VPN", путь);
  }
}

void снятьВсеЗапреты() {
  const ОбщийВывод итог = powershell(командаСнятия());
  if (итог.сбой)
    лог("программы: не удалось снять все запреты: %v %s", *итог.сбой, osnova::Обрезать(итог.вывод));
}

void применитьСписокПрограмм() {
  const State s = loadState();
  if (s.ТолькоЧерезVPN.empty()) return;
  снятьВсеЗапреты();
  заперетьПрограммы(s.ТолькоЧерезVPN);
}

void применитьСписокПрограммПослеПравки() {
  const State s = loadState();
  // Removal comes before the empty check: when the last program has left the list, its rule still
  // stands and must go.
  снятьВсеЗапреты();
  if (!s.ТолькоЧерезVPN.empty()) заперетьПрограммы(s.ТолькоЧерезVPN);
}

std::string выбратьПрограмму() {
  return win::выбратьФайл("Выберите программу", {{"Программы", "*.exe"}, {"Все файлы", "*.*"}});
}
