#include "ustanovka_wireguard.h"

#include <windows.h>

#include "admin.h"
#include "api.h"
#include "komanda_windows.h"
#include "nastroyki.h"
#include "obolochka/obolochka.h"
#include "osnova/tekst.h"
#include "prava_windows.h"
#include "store.h"
#include "ustanovshchik/ustanovshchik.h"
#include "win/fayly.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

constexpr char подписант[] = "WireGuard LLC";
// Far above any WireGuard package, so that only a runaway answer is cut.
constexpr size_t пределПакета = 256u << 20;

// The package is only needed until msiexec ends; one left behind is written
// over by the next download.
void удалить(const std::string &путь) {
  (void)win::удалитьФайл(путь);
}

} // namespace

Готово скачатьВФайл(const std::string &url, const std::string &путь) {
  auto ответ = запрос("GET", url, "", nullptr, пределПакета);
  if (!ответ) return Сбой(ответ.error());
  if (ответ->статус != 200) return СбойФ("сервер ответил %d", ответ->статус);
  if (auto к = win::создатьКаталоги(win::каталогПути(путь)); !к) return к;
  return win::записатьФайл(путь, ответ->тело);
}

Подпись разобратьПодпись(std::string_view вывод) {
  вывод = osnova::Обрезать(вывод);
  Подпись п;
  std::string *части[] = {&п.статус, &п.субъект, &п.отпечаток};
  for (size_t i = 0; i < 3; ++i) {
    // The third part takes the rest, line feeds and all.
    const size_t конец = i < 2 ? вывод.find('\n') : std::string_view::npos;
    *части[i] = std::string(osnova::Обрезать(вывод.substr(0, конец)));
    if (конец == std::string_view::npos) break;
    вывод.remove_prefix(конец + 1);
  }
  return п;
}

Итог<Подпись> подписьФайла(const std::string &путь) {
  const std::string скрипт = "$s = Get-AuthenticodeSignature -LiteralPath " +
                             obolochka::Кавычки(путь) + "; " +
                             "Write-Output $s.Status; Write-Output $s.SignerCertificate.Subject; " +
                             "Write-Output $s.SignerCertificate.Thumbprint";
  Запуск з = команда(системнаяПрограмма("powershell"), {"-NoProfile", "-Command", скрипт});
  з.безОшибок = true;
  const ОбщийВывод итог = общийВывод(з);
  if (итог.сбой) return Сбой(*итог.сбой);
  return разобратьПодпись(osnova::изOEM(итог.вывод));
}

std::string скриптВерсии(const std::string &путь) {
  // The installer's COM object has no type information for PowerShell: its
  // methods are reached through InvokeMember. Read-only (0): the package is
  // held, others only reading, until msiexec ends.
  return "$i = New-Object -ComObject WindowsInstaller.Installer; "
         "$d = $i.GetType().InvokeMember('OpenDatabase', 'InvokeMethod', $null, $i, @(" +
         obolochka::Кавычки(путь) +
         ", 0)); "
         "$v = $d.GetType().InvokeMember('OpenView', 'InvokeMethod', $null, $d, "
         "@('SELECT Value FROM Property WHERE Property = ''ProductVersion''')); "
         "[void]$v.GetType().InvokeMember('Execute', 'InvokeMethod', $null, $v, $null); "
         "$r = $v.GetType().InvokeMember('Fetch', 'InvokeMethod', $null, $v, $null); "
         "Write-Output $r.GetType().InvokeMember('StringData', 'GetProperty', $null, $r, @(1))";
}

Итог<std::string> версияПакета(const std::string &путь) {
  Запуск з =
      команда(системнаяПрограмма("powershell"), {"-NoProfile", "-Command", скриптВерсии(путь)});
  з.безОшибок = true;
  const ОбщийВывод итог = общийВывод(з);
  if (итог.сбой) return Сбой(*итог.сбой);
  const std::string вывод(osnova::Обрезать(osnova::изOEM(итог.вывод)));
  // One line, or nothing: anything else is not a version.
  if (вывод.find('\n') != std::string::npos) return Сбой("версия пакета не одной строкой");
  return вывод;
}

Готово проверитьУстановщик(const std::string &путь) {
  const auto отпечаток = отпечатокФайла(путь);
  if (!отпечаток) return СбойФ("файл не читается: %w", отпечаток.error());
  const Подпись п = подписьФайла(путь).value_or(Подпись{});
  лог("wireguard: сертификат %q отпечаток %s", п.субъект, п.отпечаток);
  // Only a signed package other than the pinned one is asked its version.
  std::string версия;
  if (!osnova::РавныБезРегистра(*отпечаток, nastroyki::ОтпечатокWireGuard) &&
      ustanovshchik::ПодписьОт(п.статус, п.субъект, подписант)) {
    const auto прочитана = версияПакета(путь);
    if (прочитана) версия = *прочитана;
    лог("wireguard: версия пакета %q, наименьшая %s%s", версия, nastroyki::ВерсияWireGuard,
        прочитана ? std::string() : ", не прочитана: " + прочитана.error().Текст());
  }
  if (const auto отказ =
          ustanovshchik::Goden(*отпечаток, nastroyki::ОтпечатокWireGuard, п.статус, п.субъект,
                               подписант, версия, nastroyki::ВерсияWireGuard))
    return Сбой(*отказ);
  лог("wireguard: установщик проверен (подпись %q от %q)", п.статус, п.субъект);
  return {};
}

Готово установитьWireGuard() {
  лог("wireguard: не найден — ставлю автоматически");
  const std::string файл = win::соединить(stateDir(), "wireguard.msi");
  if (auto свой = скачатьВФайл(Ф("https://%s/wireguard.msi", nastroyki::Сайт), файл); !свой) {
    лог("wireguard: наш сайт не отдал (%v), пробую официальный", свой.error());
    if (!скачатьВФайл(
            Ф("https://%s/windows-client/wireguard-amd64-1.1.msi", nastroyki::СайтWireGuard),
            файл)) {
      // A download cut short while writing leaves no half of a package behind.
      удалить(файл);
      return СбойФ("не удалось скачать установщик: %v", свой.error());
    }
  }
  // Held for reading from the check to the end of msiexec: nobody can swap
  // the checked file for another in between.
  auto замок = запертьНаЧтение(файл);
  if (!замок) {
    удалить(файл);
    return СбойФ("установщик WireGuard не открылся: %v", замок.error());
  }
  if (auto проверка = проверитьУстановщик(файл); !проверка) {
    замок->сбросить();
    удалить(файл);
    лог("wireguard: установщик не прошёл проверку: %v", проверка.error());
    return СбойФ("установщик WireGuard не прошёл проверку подлинности: %v", проверка.error());
  }
  лог("wireguard: MSI скачан и проверен, запускаю тихую установку");
  const auto код =
      запуститьСПравами(системнаяПрограмма("msiexec"), {"/i", файл, "/qn", "/norestart"});
  замок->сбросить();
  удалить(файл);
  лог("wireguard: msiexec -> код=%d e=%v", код.value_or(-1),
      код ? std::string("<nil>") : код.error().Текст());
  if (!код) return Сбой("установка отменена (нет согласия на права администратора)");
  if (*код != 0) return СбойФ("установщик вернул код %d", *код);
  return {};
}
