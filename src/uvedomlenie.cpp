/*
 * Reaches the user by two channels and swaps the process for a fresh one. A toast is a PowerShell
 * script built as text and run as a child process, with the outcome journaled; a box is
 * MessageBoxW, which holds the calling thread until it is closed. The restart gives up the
 * single-instance lock before it starts the new process and tries to regain it if that start
 * fails.
 */
#include "uvedomlenie.h"

#include <windows.h>

#include <mutex>
#include <set>

#include "komanda_windows.h"
#include "odin_ekzemplyar_windows.h"
#include "obolochka/obolochka.h"
#include "osnova/tekst.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

// PowerShell's own application identity: toasts under it need no
// registration of the client with the system.
constexpr char идентификаторPowerShell[] =
    "{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\WindowsPowerShell\\v1.0\\powershell.exe";

std::string экранироватьДляPS(std::string_view s) {
  return obolochka::Внутри(s);
}

void окноСообщения(const std::string &текст, UINT стиль) {
  win::Библиотека user32(LoadLibraryW(L"user32.dll"));
  if (!user32) return;
  using ФункцияОкна = int(WINAPI *)(HWND, LPCWSTR, LPCWSTR, UINT);
  const auto показать = reinterpret_cast<ФункцияОкна>(
      reinterpret_cast<void *>(GetProcAddress(user32.get(), "MessageBoxW")));
  if (!показать) return;
  // A NUL cannot pass as a NUL-terminated string: the box stays empty.
  const std::wstring w = текст.find('\0') == std::string::npos ? win::шир(текст) : std::wstring();
  показать(nullptr, w.c_str(), L"ZELK", стиль);
}

} // namespace

std::string скриптУведомления(const std::string &заголовок, const std::string &текст) {
  // Both texts enter as text nodes, so characters such as < and & stay plain text and do not
  // become toast markup. Results sent to $null would otherwise mix into the output that is
  // journaled when the toast fails.
  return "[Windows.UI.Notifications.ToastNotificationManager, Windows.UI.Notifications, "
         "ContentType=WindowsRuntime] > $null\n"
         "[Windows.Data.Xml.Dom.XmlDocument, Windows.Data.Xml.Dom.XmlDocument, "
         "ContentType=WindowsRuntime] > $null\n"
         "$t = [Windows.UI.Notifications.ToastNotificationManager]::GetTemplateContent("
         "[Windows.UI.Notifications.ToastTemplateType]::ToastText02)\n"
         "$n = $t.GetElementsByTagName('text')\n"
         "$n.Item(0).AppendChild($t.CreateTextNode('" +
         экранироватьДляPS(заголовок) +
         "')) > $null\n"
         "$n.Item(1).AppendChild($t.CreateTextNode('" +
         экранироватьДляPS(текст) +
         "')) > $null\n"
         "$toast = [Windows.UI.Notifications.ToastNotification]::new($t)\n"
         "[Windows.UI.Notifications.ToastNotificationManager]::CreateToastNotifier('" +
         идентификаторPowerShell + "').Show($toast)";
}

void уведомить(const std::string &заголовок, const std::string &текст) {
  const ОбщийВывод о = общийВывод(
      команда(системнаяПрограмма("powershell"),
              {"-NoProfile", "-NonInteractive", "-Command", скриптУведомления(заголовок, текст)}));
  if (о.сбой)
    лог("уведомление не показалось: %v out=%q", *о.сбой, osnova::Обрезать(о.вывод));
  else
    лог("уведомление показано: %s — %s", заголовок, текст);
}

// The key is recorded before the toast is tried, so a toast that fails is not tried again, and a
// later call with a known key is dropped even if its text differs.
void уведомитьПроВерсиюОдинРаз(const std::string &ключ, const std::string &текст) {
  static std::mutex замок;
  static std::set<std::string> показанные;
  bool новый;
  {
    // Of several threads with one key, only the one whose insert adds it gets true. The lock ends
    // before the toast, so the others do not wait for PowerShell.
    std::lock_guard з(замок);
    новый = показанные.insert(ключ).second;
  }
  if (новый) уведомить("ZELK", текст);
}

void показатьОшибку(const std::string &текст) {
  окноСообщения(текст, MB_ICONWARNING | MB_TOPMOST);
}

void показатьИнфо(const std::string &текст) {
  окноСообщения(текст, MB_ICONINFORMATION | MB_TOPMOST);
}

void перезапуститьСебя() {
  const std::string путь = win::свойПуть();
  // Checked while the lock is still held, so a failure here leaves the running tray as it was.
  if (путь.empty()) {
    лог("перезапуск: не нашёл свой путь: %v", win::системная("путь программы"));
    return;
  }
  лог("перезапуск значка");
  // The new tray must find the lock free, or it would ask this one for its
  // window and end, and then this one ends too: no tray at all.
  const bool держал = отпуститьЕдинственность();
  // After a failed start this process lives on, so it asks for the lock again, but only if it held
  // it before.
  if (auto запущен = запустить(команда(путь, {"окно"})); !запущен) {
    лог("перезапуск: не удалось запустить: %v", запущен.error());
    if (держал && !занятьЕдинственность()) лог("перезапуск: замок значка уже занят другой копией");
    return;
  }
  // Nothing else runs: the new process shows the window.
  ExitProcess(0);
}
