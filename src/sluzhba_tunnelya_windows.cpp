/*
 * Removes and installs the tunnel's Windows service by running sc and the WireGuard executable,
 * and turns each outcome into an exit code. Installation takes hold of the prepared configuration
 * first, so a rejected one leaves the existing service alone; then it removes that service, and
 * only after a removal code of 0 runs the installer.
 */
#include "sluzhba_tunnelya_windows.h"

#include "komanda_windows.h"
#include "osnova/tekst.h"
#include "podnyatie_windows.h"
#include "tunnel.h"
#include "zhurnal.h"

// 1072 is looked for first, so a text holding both 1072 and SUCCESS gives 3. With no known mark
// the flag alone decides: true gives 1, false gives 0.
int кодУдаления(const std::string &вывод, bool службаОсталась) {
  if (osnova::Содержит(вывод, "1072")) return 3;
  if (osnova::Содержит(вывод, "1060") || osnova::Содержит(вывод, "SUCCESS") ||
      osnova::Содержит(вывод, "успех"))
    return 0;
  return службаОсталась ? 1 : 0;
}

int снятьСлужбу() {
  const std::string sc = системнаяПрограмма("sc");
  // A tunnel already stopped fails to stop; the delete's answer decides.
  (void)общийВывод(команда(sc, {"stop", службаТуннеля}));
  const ОбщийВывод удаление = общийВывод(команда(sc, {"delete", службаТуннеля}));
  const std::string вывод = osnova::изOEM(удаление.вывод);
  лог("служба туннеля: sc delete -> %q", osnova::Обрезать(вывод));
  // A recognised answer skips the extra query of службаЕсть(), since кодУдаления then returns
  // before it reads the flag.
  const bool однозначно = osnova::Содержит(вывод, "1072") || osnova::Содержит(вывод, "1060") ||
                          osnova::Содержит(вывод, "SUCCESS") || osnova::Содержит(вывод, "успех");
  return кодУдаления(вывод, !однозначно && службаЕсть());
}

int поставитьСлужбу(const std::string &путь) {
  // Held to the end of the installation: WireGuard reads what was checked.
  const auto файл = взятьПодготовленную(путь);
  if (!файл) {
    лог("служба туннеля: настройка отвергнута: %v", файл.error());
    return 1;
  }
  if (службаЕсть())
    if (const int код = снятьСлужбу(); код != 0) return код;
  const std::string wg = wireguardExe();
  if (wg.empty()) return 1;
  const ОбщийВывод итог = общийВывод(команда(wg, {"/installtunnelservice", путь}));
  лог("служба туннеля: установка -> err=%v out=%q",
      итог.сбой ? итог.сбой->Текст() : std::string("<nil>"), osnova::Обрезать(итог.вывод));
  return итог.сбой ? 1 : 0;
}
