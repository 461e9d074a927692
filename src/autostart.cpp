/*
 * Keeps one text value in the current user's Run registry key, which Windows reads at sign-in to
 * start programs. Switching on, refreshing and the first-time default all write the command line
 * built by значениеАвтозапуска, so they agree on its form. Whether autostart is on is read from
 * the registry itself; State holds just the fact that the default has been decided.
 */
#include "autostart.h"

#include <windows.h>

#include "vyvod.h"
#include "store.h"
#include "uvedomlenie.h"
#include "win/fayly.h"
#include "win/reestr.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

constexpr wchar_t ключRun[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t имяЗначения[] = L"ZELK";

} // namespace

// The result depends on the folder at the time of the call: zelk-tray.exe beside the running
// executable wins, otherwise the running executable stands in.
Итог<std::string> путьКЗначку() {
  const std::string свой = win::свойПуть();
  if (свой.empty()) return Сбой(win::системная("не нашёл свой путь"));
  const std::string рядом = win::соединить(win::каталогПути(свой), "zelk-tray.exe");
  return win::естьФайл(рядом) ? рядом : свой;
}

Итог<std::string> значениеАвтозапуска() {
  auto путь = путьКЗначку();
  if (!путь) return Сбой(путь.error());
  // The quotes keep a path with spaces in one piece: C:\My Apps\zelk-tray.exe becomes "C:\My
  // Apps\zelk-tray.exe" tray.
  return "\"" + *путь + "\" tray";
}

Готово автозапускВключить() {
  auto значение = значениеАвтозапуска();
  if (!значение) return Сбой(значение.error());
  win::КлючРеестра ключ;
  // Opens the key or creates a missing one. Registry calls return their error code directly, so it
  // is handed to системная.
  const LONG код = RegCreateKeyExW(HKEY_CURRENT_USER, ключRun, 0, nullptr, 0, KEY_SET_VALUE,
                                   nullptr, ключ.куда(), nullptr);
  if (код != ERROR_SUCCESS) return Сбой(win::системная(static_cast<DWORD>(код)));
  return win::записатьТекст(ключ.get(), имяЗначения, {win::шир(*значение), REG_SZ});
}

Готово автозапускВыключить() {
  win::КлючРеестра ключ;
  LONG код = RegOpenKeyExW(HKEY_CURRENT_USER, ключRun, 0, KEY_SET_VALUE, ключ.куда());
  // No key means no value, so autostart is already off and that counts as success.
  if (код == ERROR_FILE_NOT_FOUND) return {};
  if (код != ERROR_SUCCESS) return Сбой(win::системная(static_cast<DWORD>(код)));
  код = RegDeleteValueW(ключ.get(), имяЗначения);
  // A value already gone is success too: switching off twice is harmless.
  if (код != ERROR_SUCCESS && код != ERROR_FILE_NOT_FOUND)
    return Сбой(win::системная(static_cast<DWORD>(код)));
  return {};
}

// Presence alone counts: a value with an outdated path still reads as on, and a key that cannot be
// opened reads as off.
bool автозапускВключён() {
  win::КлючРеестра ключ;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, ключRun, 0, KEY_QUERY_VALUE, ключ.куда()) != ERROR_SUCCESS)
    return false;
  return win::прочитатьТекст(ключ.get(), имяЗначения).has_value();
}

void автозапускОбновитьЕслиНадо() {
  win::КлючРеестра ключ;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, ключRun, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, ключ.куда()) !=
      ERROR_SUCCESS)
    return;
  const auto было = win::прочитатьТекст(ключ.get(), имяЗначения);
  // A refresh must not switch on what is off.
  if (!было) return;
  const auto надо = значениеАвтозапуска();
  // Writes only on a difference, such as after the program's folder has moved.
  if (!надо || было->данные == win::шир(*надо)) return;
  if (win::записатьТекст(ключ.get(), имяЗначения, {win::шир(*надо), REG_SZ}))
    лог("автозапуск: запись обновлена на запуск без окна");
}

void автозапускПоУмолчанию() {
  State s = loadState();
  // Once the decision is saved, a later switch-off by the user holds.
  if (s.АвтозапускРешён() || автозапускВключён()) return;
  // A failure leaves the decision unrecorded, so the next call tries again.
  if (auto включён = автозапускВключить(); !включён) {
    лог("автозапуск: включить не вышло: %v", включён.error());
    return;
  }
  s.ЗапомнитьРешениеОбАвтозапуске();
  // Unsaved, the decision is still kept by autostart itself being on: the next
  // connect finds it on and asks nothing.
  (void)saveState(s);
  лог("автозапуск включён по умолчанию");
  уведомить("ZELK",
            "Программа будет запускаться вместе с Windows — так связь восстанавливается сама. "
            "Выключить можно в значке у часов.");
}

void команда_автозапуск(const std::string &слово) {
  if (слово == "on" || слово == "вкл") {
    if (auto г = автозапускВключить(); !г)
      fatal("не удалось включить автозапуск: " + г.error().Текст());
    вывести("Автозапуск включён: значок появится сам при входе в Windows.\n");
  } else if (слово == "off" || слово == "выкл") {
    if (auto г = автозапускВыключить(); !г)
      fatal("не удалось выключить автозапуск: " + г.error().Текст());
    вывести("Автозапуск выключен.\n");
  } else {
    вывести(Ф("Автозапуск сейчас: %s\n", автозапускВключён() ? "включён" : "выключен"));
    вывести("Изменить: zelk автозапуск вкл  |  zelk автозапуск выкл\n");
  }
}
