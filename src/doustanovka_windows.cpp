/*
 * Carries out the closing steps of an installation as separate commands that share no state. The
 * first one treats autostart, the helper and WireGuard as optional: a failure is logged and the
 * next step still runs. The other three hand their errors to fatal, and the code after those calls
 * counts on it not returning.
 */
#include "doustanovka_windows.h"

#include <windows.h>

#include <chrono>

#include "admin.h"
#include "autostart.h"
#include "doustanovka/doustanovka.h"
#include "odin_ekzemplyar_windows.h"
#include "tunnel.h"
#include "ustanovka_wireguard.h"
#include "vyvod.h"
#include "win/fayly.h"
#include "win/ozhidanie.h"
#include "win/reestr.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "win/yarlyk.h"
#include "zhurnal.h"

void команда_доустановить() {
  const std::string свой = win::свойПуть();
  if (свой.empty()) fatal(win::системная("не нашёл свой путь").Текст());
  if (auto итог = автозапускВключить(); !итог)
    лог("доустановка: автозапуск не включён: %v", итог.error());
  const auto помощник = запуститьСПравами(свой, {"service-install"});
  // The log tells two failures apart: a start that gave no exit code shows -1 and its error, a run
  // that ended badly shows its own code and "<nil>".
  if (!помощник || *помощник != 0)
    лог("доустановка: помощник не поставлен (код %d, %v) — поставится при подключении",
        помощник ? *помощник : -1, помощник ? std::string("<nil>") : помощник.error().Текст());
  if (wireguardExe().empty())
    if (auto итог = установитьWireGuard(); !итог)
      лог("доустановка: WireGuard не поставлен: %v — поставится при подключении", итог.error());
  лог("доустановка: готово");
}

void команда_ярлык() {
  const auto цель = путьКЗначку();
  // цель is dereferenced below without another check, so control must not pass this line when it
  // holds an error.
  if (!цель) fatal(цель.error().Текст());
  const std::string стол = win::известнаяПапка(win::Папка::РабочийСтол);
  if (стол.empty()) fatal("не нашёл рабочий стол — ярлык не сделан");
  const std::string путь = win::соединить(стол, "ZELK.lnk");
  if (auto итог =
          win::сделатьЯрлык({путь, *цель, win::каталогПути(*цель), "ZELK — VPN для компьютера"});
      !итог)
    fatal(Ф("ярлык на рабочем столе не сделан: %s", итог.error().Текст()));
  лог("установка: ярлык %s", путь);
}

void команда_в_путь() {
  const std::string свой = win::свойПуть();
  if (свой.empty()) fatal(win::системная("не нашёл свой путь").Текст());
  const std::string папка = win::каталогПути(свой);
  win::КлючРеестра ключ;
  // Opens the key or creates a missing one, with rights just to read and set values. Registry
  // calls return their error instead of leaving it in GetLastError, hence код goes into the
  // message.
  const LONG код = RegCreateKeyExW(HKEY_CURRENT_USER, L"Environment", 0, nullptr, 0,
                                   KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, ключ.куда(), nullptr);
  if (код != ERROR_SUCCESS)
    fatal(Ф("не открылись переменные среды: %s", win::системная(static_cast<DWORD>(код)).Текст()));
  // The user's own value only: the machine's part is joined to it by Windows.
  const auto было = win::прочитатьТекст(ключ.get(), L"Path");
  // With no old value the text starts out empty, and the result is the folder alone.
  const auto стало = doustanovka::ДобавитьВПуть(было ? win::узк(было->данные) : "", папка);
  if (!стало) {
    лог("установка: %s уже в PATH", папка);
    return;
  }
  // An expandable value stays expandable: its %VARIABLES% keep working.
  const DWORD тип = было ? было->тип : REG_EXPAND_SZ;
  if (auto итог = win::записатьТекст(ключ.get(), L"Path", {win::шир(*стало), тип}); !итог)
    fatal(Ф("папка программы не добавлена в PATH: %s", итог.error().Текст()));
  // Open windows (Explorer first) re-read the environment; a hung one is not waited for.
  DWORD_PTR ответ = 0;
  // The 3000 ms limit applies to each window in a broadcast, so the whole call can take longer.
  // Its result is not looked at: the value is already written by now.
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                      SMTO_ABORTIFHUNG, 3000, &ответ);
  лог("установка: %s добавлена в PATH", папка);
}

// No running tray icon counts as success. Otherwise the request goes first and the wait second,
// since an accepted request does not yet mean that the icon is gone; the wait checks for that in
// 200 ms steps for up to 20 seconds.
void команда_закрыть_значок() {
  if (!значокРаботает()) return;
  if (!попроситьЗакрыться())
    fatal("значок ZELK у часов не отвечает — закройте его («Закрыть» в меню значка) и "
          "запустите установку ещё раз");
  if (!win::ждатьПока([] { return !значокРаботает(); }, std::chrono::seconds(20),
                      std::chrono::milliseconds(200)))
    fatal("значок ZELK у часов не закрылся — закройте его («Закрыть» в меню значка) и "
          "запустите установку ещё раз");
  лог("установка: значок закрылся");
}
