/*
 * Takes the installed program off this user's account step by step, and writes the per-user entry
 * in the list of installed programs from which the removal can be started. Each step finds out
 * whether its item is there, tries to remove it and records the item, its presence and any reason
 * for failure in one list, which later gives the last line and the exit status. The order matters:
 * the tray closes before the tunnel is lowered, the tunnel goes before the helper service, and the
 * folders come last. Files still held then are left to a cmd process that waits for this one to
 * end.
 */
#include "udalenie_windows.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "admin.h"
#include "autostart.h"
#include "doustanovka/doustanovka.h"
#include "komanda_windows.h"
#include "nastroyki.h"
#include "odin_ekzemplyar_windows.h"
#include "programmy_windows.h"
#include "store.h"
#include "tunnel.h"
#include "udalenie/udalenie.h"
#include "uvedomlenie.h"
#include "vyvod.h"
#include "win/fayly.h"
#include "win/ozhidanie.h"
#include "win/posle.h"
#include "win/reestr.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

// Under HKEY_CURRENT_USER, so writing and deleting it need no administrator rights.
constexpr wchar_t ключПриложений[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZELK";
// Relative to the local application-data folder, where ustanovka.bat puts
// the program and the journal lives: the names the command after our end uses.
constexpr char папкаОтЛокальных[] = "Programs\\ZELK";
constexpr char журналОтЛокальных[] = "ZELK";

// Callers take an empty result as "folder unknown" and skip the work that depends on it, rather
// than build a path from the relative name alone.
std::string локальные() {
  return win::переменная("LOCALAPPDATA");
}

// The folder ustanovka.bat installs into; never the folder this program
// happens to run from (a release folder unpacked among the user's files).
std::string папкаПрограммы() {
  const std::string л = локальные();
  return л.empty() ? std::string() : win::соединить(л, папкаОтЛокальных);
}

// Empty when the desktop folder is not found; the removal then counts the shortcut as absent.
std::string путьЯрлыка() {
  const std::string стол = win::известнаяПапка(win::Папка::РабочийСтол);
  return стол.empty() ? std::string() : win::соединить(стол, "ZELK.lnk");
}

// Lets running programs, Explorer above all, reread the environment, so that what they start next
// gets the new Path. A window that does not answer holds the removal up for 3 seconds at most, and
// the outcome is ignored.
void разослатьСреду() {
  DWORD_PTR ответ = 0;
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                      SMTO_ABORTIFHUNG, 3000, &ответ);
}

// The folder's entry of the user's Path: был — it was there; the error when
// it stayed.
Готово убратьИзПути(const std::string &папка, bool &был) {
  был = false;
  win::КлючРеестра ключ;
  const LONG код = RegOpenKeyExW(HKEY_CURRENT_USER, L"Environment", 0,
                                 KEY_QUERY_VALUE | KEY_SET_VALUE, ключ.куда());
  // No Environment key means no user Path: success, with был still false.
  if (код == ERROR_FILE_NOT_FOUND) return {};
  if (код != ERROR_SUCCESS) return Сбой(win::системная(static_cast<DWORD>(код)));
  // The type is kept with the data and written back unchanged: a REG_EXPAND_SZ Path saved as
  // REG_SZ would no longer expand entries such as %USERPROFILE%\bin.
  const auto было = win::прочитатьТекст(ключ.get(), L"Path");
  if (!было) return {};
  const auto стало = doustanovka::УбратьИзПути(win::узк(было->данные), папка);
  // No new value means the folder was not listed: Path is not rewritten and no broadcast is sent.
  if (!стало) return {};
  // Set before the write, so that a failed write is reported as an entry that was there and
  // stayed.
  был = true;
  // A value that held only our folder was ours: it goes as a whole.
  if (стало->empty()) {
    if (const LONG у = RegDeleteValueW(ключ.get(), L"Path"); у != ERROR_SUCCESS)
      return Сбой(win::системная(static_cast<DWORD>(у)));
  } else if (auto з = win::записатьТекст(ключ.get(), L"Path", {win::шир(*стало), было->тип}); !з) {
    return з;
  }
  разослатьСреду();
  return {};
}

bool естьЗаписьПриложений() {
  win::КлючРеестра ключ;
  return RegOpenKeyExW(HKEY_CURRENT_USER, ключПриложений, 0, KEY_QUERY_VALUE, ключ.куда()) ==
         ERROR_SUCCESS;
}

// What the tree removal could not take: the entries still in the folder.
std::vector<win::ЗаписьКаталога> остатки(const std::string &папка) {
  return win::содержимоеКаталога(папка);
}

} // namespace

// Describes the copy that is running: the paths and the size come from its own image's folder, not
// from папкаПрограммы, so it has to be run from the installed copy.
void команда_запись_приложений() {
  const std::string свой = win::свойПуть();
  if (свой.empty()) fatal(win::системная("не нашёл свой путь").Текст());
  const std::string папка = win::каталогПути(свой);
  // The size the list shows: the folder's files, in KB.
  ULONGLONG байт = 0;
  // Counts only files directly in the folder; subfolders, and files whose attributes cannot be
  // read, add nothing.
  for (const auto &з : win::содержимоеКаталога(папка)) {
    WIN32_FILE_ATTRIBUTE_DATA д{};
    if (!(з.атрибуты & FILE_ATTRIBUTE_DIRECTORY) &&
        GetFileAttributesExW(win::шир(win::соединить(папка, з.имя)).c_str(), GetFileExInfoStandard,
                             &д))
      байт += (static_cast<ULONGLONG>(д.nFileSizeHigh) << 32) | д.nFileSizeLow;
  }
  win::КлючРеестра ключ;
  // Opens the key when it already exists, so a repeated installation overwrites the values in
  // place.
  const LONG код = RegCreateKeyExW(HKEY_CURRENT_USER, ключПриложений, 0, nullptr, 0, KEY_SET_VALUE,
                                   nullptr, ключ.куда(), nullptr);
  if (код != ERROR_SUCCESS)
    fatal(Ф("запись в списке программ не сделана: %s",
            win::системная(static_cast<DWORD>(код)).Текст()));
  const std::string издатель = nastroyki::Издатель[0] ? nastroyki::Издатель : "ZELK";
  // The program's path is quoted in UninstallString because a blank in it, as in a user name,
  // would otherwise split the command.
  const std::pair<const wchar_t *, std::string> тексты[] = {
      {L"DisplayName", "ZELK"},    {L"DisplayVersion", версия()},
      {L"Publisher", издатель},    {L"DisplayIcon", свой + ",0"},
      {L"InstallLocation", папка}, {L"UninstallString", "\"" + свой + "\" uninstall"},
  };
  for (const auto &[имя, значение] : тексты)
    if (auto з = win::записатьТекст(ключ.get(), имя, {win::шир(значение), REG_SZ}); !з)
      fatal(Ф("запись в списке программ не сделана: %s", з.error().Текст()));
  // The size is rounded up to whole KB: 1 byte and 1024 bytes give 1, 1025 bytes give 2. NoModify
  // and NoRepair tell Windows to offer removal only.
  const std::pair<const wchar_t *, DWORD> числа[] = {
      {L"EstimatedSize", static_cast<DWORD>((байт + 1023) / 1024)},
      {L"NoModify", 1},
      {L"NoRepair", 1},
  };
  for (const auto &[имя, значение] : числа)
    if (const LONG з = RegSetValueExW(ключ.get(), имя, 0, REG_DWORD,
                                      reinterpret_cast<const BYTE *>(&значение), sizeof значение);
        з != ERROR_SUCCESS)
      fatal(Ф("запись в списке программ не сделана: %s",
              win::системная(static_cast<DWORD>(з)).Текст()));
  лог("установка: запись в списке программ (%d КБ)",
      static_cast<std::int64_t>((байт + 1023) / 1024));
}

void команда_удалить(bool оставитьВход) {
  лог("удаление: начинаю%s", оставитьВход ? " (вход остаётся)" : "");
  std::vector<udalenie::Шаг> шаги;
  // Absent items are recorded too, with был false: that is how the last line tells "nothing to
  // remove" from "removed".
  const auto шаг = [&](std::string что, bool был, std::string причина) {
    if (!причина.empty())
      лог("удаление: %s — не вышло: %s", что, причина);
    else if (был)
      лог("удаление: %s — убрано", что);
    шаги.push_back({std::move(что), был, std::move(причина)});
  };

  // The tray first: its watchdog would raise the tunnel again, its start
  // would write autostart anew.
  {
    const bool был = значокРаботает();
    std::string причина;
    if (был && !попроситьЗакрыться())
      причина = "не ответил на просьбу закрыться";
    else if (был && !win::ждатьПока([] { return !значокРаботает(); }, std::chrono::seconds(20),
                                    std::chrono::milliseconds(200)))
      причина = "не закрылся за 20 секунд";
    шаг("значок у часов", был, причина);
  }

  // The stored wish to be connected goes, so that a kept sign-in does not
  // raise the tunnel at the next installation's start.
  const bool естьСостояние = win::естьФайл(statePath());
  // Only whether this list is empty matters below: снятьВсеЗапреты takes no names.
  std::vector<std::string> программы;
  if (естьСостояние) {
    if (auto s = прочитатьСостояние(); s) {
      программы = s->ТолькоЧерезVPN;
      if (s->ХочетБытьПодключённым()) {
        s->ЗадатьХочетПодключение(false);
        if (auto с = saveState(*s); !с)
          лог("удаление: желание подключения не сброшено: %v", с.error());
      }
    } else {
      // Journalled only: neither an unreadable state nor an unsaved wish becomes a step, so they
      // do not make the removal count as incomplete.
      лог("удаление: состояние не прочитано: %v", s.error());
    }
  }

  // Lowered while the helper still runs: through it, without a prompt.
  {
    const bool был = службаЕсть();
    std::string причина;
    if (был) {
      // опустить returns nothing, so the service is looked up again to learn whether it went.
      опустить();
      if (службаЕсть()) причина = "служба WireGuardTunnel$zelk не снялась";
    }
    шаг("туннель", был, причина);
  }
  if (!программы.empty()) {
    // Best effort, as every change of these rules: failures are journalled there.
    снятьВсеЗапреты();
    шаг("запреты программ мимо VPN", true, "");
  }

  {
    const bool был = помощникУстановлен();
    std::string причина;
    if (был) {
      // Only this part runs elevated. The rest stays in the user's own process, since elevation
      // may switch to another account, with a different HKEY_CURRENT_USER and desktop. Even a zero
      // code is checked against the service itself.
      const auto код = черезСебяСПравами({"service-remove", "all"});
      if (!код)
        причина = Ф("права администратора не получены: %s", код.error().Текст());
      else if (*код != 0)
        причина = Ф("снятие вернуло код %d", *код);
      else if (помощникУстановлен())
        причина = "служба ZELKPomoshchnik осталась";
    }
    шаг("служба помощника", был, причина);
  }

  {
    const bool был = автозапускВключён();
    std::string причина;
    if (был)
      if (auto и = автозапускВыключить(); !и) причина = и.error().Текст();
    шаг("автозапуск", был, причина);
  }

  {
    const std::string ярлык = путьЯрлыка();
    const bool был = !ярлык.empty() && win::естьПуть(ярлык);
    std::string причина;
    if (был)
      if (auto и = win::удалитьФайл(ярлык); !и) причина = и.error().Текст();
    шаг("ярлык на рабочем столе", был, причина);
  }

  const std::string папка = папкаПрограммы();
  {
    // Filled in by убратьИзПути, which learns of the entry only while editing the value.
    bool был = false;
    std::string причина;
    if (!папка.empty())
      if (auto и = убратьИзПути(папка, был); !и) причина = и.error().Текст();
    шаг("папка программы в PATH", был, причина);
  }

  {
    const bool был = естьЗаписьПриложений();
    std::string причина;
    if (был)
      if (const LONG код = RegDeleteTreeW(HKEY_CURRENT_USER, ключПриложений); код != ERROR_SUCCESS)
        причина = win::системная(static_cast<DWORD>(код)).Текст();
    шаг("запись в списке программ", был, причина);
  }

  // Must stay after the steps above that read and save the state. With оставитьВход no step is
  // recorded; the last line names the kept folder instead.
  if (!оставитьВход) {
    const std::string данные = stateDir();
    const bool был = win::естьПуть(данные);
    std::string причина;
    if (был)
      if (auto и = win::удалитьДерево(данные); !и) причина = и.error().Текст();
    шаг("вход, ключи и настройки", был, причина);
  }

  // What is still held when this program ends (its own image, when it runs
  // from the folder) goes after its end; the rest goes now.
  std::vector<std::string> файлыПосле, каталогиПосле;
  if (!оставитьВход && !локальные().empty()) {
    const std::string журнал = win::соединить(локальные(), журналОтЛокальных);
    // Written until the last moment: the journal goes with its folder, after.
    for (const auto &з : остатки(журнал))
      if (з.имя != "zelk-log.txt") (void)win::удалитьДерево(win::соединить(журнал, з.имя));
    if (win::естьПуть(журнал)) {
      // Names are relative to the local application-data folder, which is the working folder given
      // to cmd below.
      файлыПосле.push_back(std::string(журналОтЛокальных) + "\\zelk-log.txt");
      каталогиПосле.push_back(журналОтЛокальных);
    }
  }
  {
    const bool был = !папка.empty() && win::естьПуть(папка);
    std::string причина;
    // Failure is expected when this program runs from the folder, as Windows does not delete a
    // running image.
    if (был && !win::удалитьДерево(папка)) {
      std::string держат;
      for (const auto &з : остатки(папка)) {
        const std::string имя = std::string(папкаОтЛокальных) + "\\" + з.имя;
        // One unfit name would make КомандаПосле refuse the whole command, so a file such as "my
        // notes.txt", with its blank, is reported as held instead. So are subfolders: the
        // command's rd removes only empty directories.
        if (!(з.атрибуты & FILE_ATTRIBUTE_DIRECTORY) && udalenie::ИмяГодится(имя))
          файлыПосле.push_back(имя);
        else
          держат += (держат.empty() ? "" : ", ") + з.имя;
      }
      // Files left for the command are not a failure: the last line may say the program is removed
      // a moment before they go.
      if (!держат.empty()) причина = Ф("не удаляются: %s", держат);
      // Must be added after the journal's folder: the command repeats its tries while the last
      // directory in the list exists, and this is the one holding the program's image.
      каталогиПосле.push_back(папкаОтЛокальных);
      лог("удаление: папка %s уйдёт после выхода программы", папка);
    }
    if (!файлыПосле.empty() || !каталогиПосле.empty()) {
      const auto команда =
          udalenie::КомандаПосле(файлыПосле, каталогиПосле, системнаяПрограмма("ping"));
      // /d keeps cmd from running AutoRun commands set in the registry.
      Готово запуск = команда ? win::запуститьПослеНас(системнаяПрограмма("cmd"),
                                                       "/d /c " + *команда, локальные())
                              : Готово(Сбой("имена не годятся для командной строки"));
      if (!запуск) {
        лог("удаление: удаление после выхода не запущено: %v", запуск.error());
        // A failed start counts against this step only if the folder was there and has no reason
        // yet; if only the journal was waiting, it is just journalled.
        if (был && причина.empty()) причина = запуск.error().Текст();
      }
    }
    шаг("папка программы", был, причина);
  }

  // Relies on the check made at the start, as the state file may be deleted by now.
  if (естьСостояние)
    вывести("Сервису ничего не отправлено: этот компьютер остаётся среди устройств учётной "
            "записи (отвязывает его «zelk выход»).\n");
  const std::string строка = udalenie::ПоследняяСтрока(
      шаги, оставитьВход && win::естьПуть(stateDir()) ? stateDir() : std::string());
  лог("удаление: %s", строка);
  вывести(строка + "\n");
  const bool неВсё = std::ranges::any_of(шаги, [](const auto &ш) { return !ш.причина.empty(); });
  if (неВсё) поставитьСтатус(Статус::Провал);
  // Started from the list of installed programs: no console to read it in.
  const HANDLE вывод = GetStdHandle(STD_OUTPUT_HANDLE);
  // GetStdHandle gives null when the process has no such handle and INVALID_HANDLE_VALUE when the
  // call fails; either way the line printed above reached nobody.
  if (!вывод || вывод == INVALID_HANDLE_VALUE) показатьИнфо(строка);
}
