/*
 * Keeps a recorded model of the tray (entries, picture, tooltip) under one lock and brings the
 * real icon and menu in line with it on the window thread. Callers change the model, raise a
 * version number and post a message; the window thread copies the model, compares versions and
 * touches just what differs. Clicks go the other way: they are counted on the entry, waiters are
 * woken and a hook is called. Window messages are sent or posted with the lock released, because
 * the window procedure takes it as well. Each run has a number, which makes entries of a finished
 * run inert.
 */
#include "win/lotok.h"

#include <windows.h>
#include <shellapi.h>

#include <condition_variable>
#include <map>
#include <mutex>

#include "ikonka/ikonka.h"
#include "win/nit.h"
#include "win/ruchka.h"
#include "win/sistema.h"

namespace lotok {

namespace {

constexpr UINT сообщениеЗначка = WM_APP + 1;
constexpr UINT сообщениеПротолкнуть = WM_APP + 2;
constexpr UINT сообщениеПрочитать = WM_APP + 3;
constexpr UINT сообщениеВыйти = WM_APP + 4;
constexpr UINT идЗначка = 1;
// Menu command ids: the entry's index plus this.
constexpr int первыйИд = 1000;
constexpr wchar_t классОкна[] = L"ZelkLotok";

enum class Вид { пункт, разделитель };

// An entry as recorded, not as the system's menu shows it. Its place in the list gives its id, so
// entries are appended and never removed singly during a run.
struct Элемент {
  int родитель = 0; // the id of the entry whose submenu holds it; 0 for the menu itself
  Вид вид = Вид::пункт;
  std::string заголовок, подсказка;
  bool отключён = false, отмечен = false;
  // Starts at 1 because 0 in Нить::применено means that the entry is not in the menu yet.
  std::uint64_t версия = 1;
  // Clicks queued and not yet taken; two quick clicks make it 2 and satisfy two waits.
  int нажатий = 0;
};

// What every task sees, under one lock.
struct Общее {
  std::mutex м;
  std::condition_variable нажатие;
  // Bumped when a run ends: entries of an ended run go dead.
  std::uint64_t запуск = 1;
  std::vector<Элемент> элементы;
  std::string ico;
  // Offsets and sizes into ico, so the two are replaced and copied together under the lock.
  std::vector<ikonka::Образ> образы;
  std::uint64_t версияЗначка = 0;
  std::wstring подсказка;
  std::uint64_t версияПодсказки = 0;
  HWND окно = nullptr;
  // Remembers an Выйти that came while there was no window to post to.
  bool выйти = false;
  int сторона = 0;
  int добавлений = 0;
  // The two hooks outlive a run: the clean-up in Запустить leaves them set.
  std::function<void()> проснулся;
  std::function<void()> послеНажатия;
};

Общее &общее() {
  static Общее о;
  return о;
}

using win::Картинка;
using win::Меню;

// The window thread's own state.
struct Нить {
  HWND окно = nullptr;
  Меню корень;
  std::map<int, HMENU> подменю;         // owned by the menu they hang in
  std::vector<std::uint64_t> применено; // the version in the menu; 0 when not there yet
  std::uint64_t значокПрименён = 0, подсказкаПрименена = 0;
  Картинка значок;
  int сторона = 0;
  UINT панельСоздана = 0;
};

// A menu title shows "&" as a mnemonic mark unless doubled.
std::wstring заголовокМеню(const std::string &т) {
  std::wstring ш;
  for (const wchar_t c : win::шир(т)) {
    ш += c;
    if (c == L'&') ш += L'&';
  }
  return ш;
}

// Undoes the doubling: "A&&B" becomes "A&B", while a single "&" stays as it is.
std::string изМеню(std::wstring_view ш) {
  std::wstring т;
  for (size_t i = 0; i < ш.size(); ++i) {
    if (ш[i] == L'&' && i + 1 < ш.size() && ш[i + 1] == L'&') ++i;
    т += ш[i];
  }
  return win::узк(т);
}

// The small-icon side at a DPI, through the per-DPI metric where the system has it.
int сторонаДляDPI(UINT dpi) {
  using ДляDPI = int(WINAPI *)(int, UINT);
  static const auto функция = reinterpret_cast<ДляDPI>(reinterpret_cast<void *>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
  // A DPI of 0 means that it is unknown and leads to the system-wide metric.
  if (функция && dpi) return функция(SM_CXSMICON, dpi);
  return GetSystemMetrics(SM_CXSMICON);
}

// Looked up at run time, since older systems lack the function; the 0 returned then makes
// сторонаДляDPI fall back.
UINT dpiОкна(HWND окно) {
  using ОкнаDPI = UINT(WINAPI *)(HWND);
  static const auto функция = reinterpret_cast<ОкнаDPI>(
      reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  return функция ? функция(окно) : 0;
}

NOTIFYICONDATAW данныеЗначка(const Нить &н, UINT флаги, const std::wstring &подсказка) {
  NOTIFYICONDATAW д{};
  д.cbSize = sizeof д;
  д.hWnd = н.окно;
  д.uID = идЗначка;
  д.uFlags = флаги;
  д.uCallbackMessage = сообщениеЗначка;
  д.hIcon = н.значок.get();
  // The structure is zeroed and the copy stops one short of the array, so the text stays
  // terminated. The shell reads the tip just when NIF_TIP is among the flags, which lets other
  // callers pass an empty one.
  подсказка.copy(д.szTip, std::size(д.szTip) - 1);
  return д;
}

std::wstring подсказкаСейчас() {
  std::lock_guard з(общее().м);
  return общее().подсказка;
}

void добавитьЗначок(Нить &н) {
  // Without a picture the icon is still added, so that a later NIM_MODIFY has something to put the
  // picture on.
  const UINT флаги = NIF_MESSAGE | NIF_TIP | (н.значок ? NIF_ICON : 0);
  NOTIFYICONDATAW д = данныеЗначка(н, флаги, подсказкаСейчас());
  if (!Shell_NotifyIconW(NIM_ADD, &д)) {
    // Still there (a broadcast without a restart of the shell): brought up to date instead.
    if (!Shell_NotifyIconW(NIM_MODIFY, &д)) return;
  }
  std::lock_guard з(общее().м);
  ++общее().добавлений;
}

// The picture for side сторона (or the current DPI's when 0), when the bytes
// or the side changed since the last time.
void применитьЗначок(Нить &н, int сторона) {
  std::string ico;
  std::vector<ikonka::Образ> образы;
  std::uint64_t версия;
  {
    // Copied out so that the picture is made and the shell is called without holding up other
    // tasks.
    std::lock_guard з(общее().м);
    ico = общее().ico;
    образы = общее().образы;
    версия = общее().версияЗначка;
  }
  if (сторона == 0) сторона = сторонаДляDPI(dpiОкна(н.окно));
  // Both parts matter: new bytes at the same side and the same bytes at a new side each need a new
  // picture.
  if (образы.empty() || (версия == н.значокПрименён && сторона == н.сторона)) return;
  const ikonka::Образ &о = образы[ikonka::Выбрать(образы, сторона)];
  Картинка новый(CreateIconFromResourceEx(reinterpret_cast<PBYTE>(ico.data() + о.смещение),
                                          static_cast<DWORD>(о.размер), TRUE, 0x00030000, сторона,
                                          сторона, LR_DEFAULTCOLOR));
  // The applied version and side stay as they were, so the next push tries again and the previous
  // picture remains in use.
  if (!новый) return;
  н.значок = std::move(новый);
  н.значокПрименён = версия;
  н.сторона = сторона;
  NOTIFYICONDATAW д = данныеЗначка(н, NIF_ICON, {});
  Shell_NotifyIconW(NIM_MODIFY, &д);
  std::lock_guard з(общее().м);
  общее().сторона = сторона;
}

void применитьПодсказку(Нить &н) {
  std::wstring подсказка;
  std::uint64_t версия;
  {
    std::lock_guard з(общее().м);
    подсказка = общее().подсказка;
    версия = общее().версияПодсказки;
  }
  if (версия == н.подсказкаПрименена) return;
  н.подсказкаПрименена = версия;
  NOTIFYICONDATAW д = данныеЗначка(н, NIF_TIP, подсказка);
  Shell_NotifyIconW(NIM_MODIFY, &д);
}

// The menu that holds entry ид's sub-entries, made and hung on the entry the first time.
HMENU подменюДля(Нить &н, const std::vector<Элемент> &элементы, int ид) {
  if (const auto п = н.подменю.find(ид); п != н.подменю.end()) return п->second;
  const int родитель = элементы[ид - первыйИд].родитель;
  // Goes up the chain first: for an entry two levels down, the parent's submenu is made and hung
  // before this one. A parent of 0 ends the recursion at the root menu.
  const HMENU где = родитель ? подменюДля(н, элементы, родитель) : н.корень.get();
  const HMENU новое = CreatePopupMenu();
  MENUITEMINFOW mii{};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_SUBMENU;
  mii.hSubMenu = новое;
  // Found by command id (FALSE), not by position. This needs the entry to be in its menu already.
  if (!SetMenuItemInfoW(где, ид, FALSE, &mii)) {
    // Not hung anywhere, so nothing else would free it.
    DestroyMenu(новое);
    return nullptr;
  }
  н.подменю[ид] = новое;
  return новое;
}

// Brings the live menu up to the recorded list by versions. A new entry has 0 applied against
// version 1 and is inserted; a title change makes it 2 against 1, and the existing item is altered
// in place. Entries already up to date cost one comparison.
void применитьМеню(Нить &н) {
  std::vector<Элемент> элементы;
  {
    std::lock_guard з(общее().м);
    элементы = общее().элементы;
  }
  // Places for entries added since the last time start at 0, "not in the menu".
  н.применено.resize(элементы.size(), 0);
  for (size_t i = 0; i < элементы.size(); ++i) {
    const Элемент &э = элементы[i];
    if (н.применено[i] == э.версия) continue;
    const int ид = первыйИд + static_cast<int>(i);
    // A parent's id exists before a sub-entry can be made with it, so the parent stands earlier in
    // the list and has had its turn by now.
    const HMENU меню = э.родитель ? подменюДля(н, элементы, э.родитель) : н.корень.get();
    // The version is left unapplied, so the entry is tried again on the next push.
    if (!меню) continue;
    std::wstring заголовок = заголовокМеню(э.заголовок);
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
    mii.wID = ид;
    mii.fState = (э.отключён ? MFS_DISABLED : 0) | (э.отмечен ? MFS_CHECKED : 0);
    if (э.вид == Вид::разделитель) {
      mii.fType = MFT_SEPARATOR;
    } else {
      mii.fType = MFT_STRING;
      mii.fMask |= MIIM_STRING;
      mii.dwTypeData = заголовок.data();
    }
    const bool есть = н.применено[i] != 0;
    // Inserting at the current count appends, so each menu shows its entries in the order they
    // were added.
    const BOOL ок = есть ? SetMenuItemInfoW(меню, ид, FALSE, &mii)
                         : InsertMenuItemW(меню, GetMenuItemCount(меню), TRUE, &mii);
    if (ок) н.применено[i] = э.версия;
  }
}

void применитьВсё(Нить &н) {
  применитьМеню(н);
  применитьЗначок(н, 0);
  применитьПодсказку(н);
}

// Queues a click from the menu or from Нажать. An id outside the list, or that of a separator, is
// ignored.
void нажато(int ид) {
  Общее &о = общее();
  std::function<void()> после;
  {
    std::lock_guard з(о.м);
    const int i = ид - первыйИд;
    if (i < 0 || i >= static_cast<int>(о.элементы.size())) return;
    if (о.элементы[i].вид == Вид::разделитель) return;
    ++о.элементы[i].нажатий;
    // Waiters for different entries share this one condition, so waking a single one could wake
    // the wrong one and lose the signal.
    о.нажатие.notify_all();
    после = о.послеНажатия;
  }
  // Called from a copy after the lock is released, so the hook may itself take clicks or change
  // entries.
  if (после) после();
}

void показатьМеню(Нить &н) {
  // Catches up with changes whose pushed message is still waiting in the queue.
  применитьВсё(н);
  POINT где{};
  GetCursorPos(&где);
  // The menu opens towards the middle of the screen: above a taskbar at the
  // bottom, below one at the top.
  UINT флаги = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON;
  MONITORINFO монитор{};
  монитор.cbSize = sizeof монитор;
  if (GetMonitorInfoW(MonitorFromPoint(где, MONITOR_DEFAULTTONEAREST), &монитор)) {
    const RECT &р = монитор.rcWork;
    // With a work area from 0 to 1040 the middle is 520: a click at y = 1060, on a taskbar below
    // it, aligns the menu's bottom edge to the cursor, so it opens upwards.
    флаги |= где.y > (р.top + р.bottom) / 2 ? TPM_BOTTOMALIGN : TPM_TOPALIGN;
    флаги |= где.x > (р.left + р.right) / 2 ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  }
  // The documented pair: without being the foreground window the menu would
  // not close on a click elsewhere, and without the message after it a second
  // click on the icon would not open it again.
  SetForegroundWindow(н.окно);
  // With TPM_RETURNCMD the chosen id comes back as the result instead of as WM_COMMAND, and 0
  // means closed without a choice. Ids start at первыйИд, so no entry can be mistaken for that.
  const int ид = TrackPopupMenuEx(н.корень.get(), флаги, где.x, где.y, н.окно, nullptr);
  PostMessageW(н.окно, WM_NULL, 0, 0);
  if (ид) нажато(ид);
}

// Walks the system's menu depth first, so sub-entries directly follow their entry. The element
// list serves for the tooltips alone, which a menu item does not hold.
void прочитатьМеню(HMENU меню, int уровень, const std::vector<Элемент> &элементы,
                   std::vector<Запись> &в) {
  const int n = GetMenuItemCount(меню);
  for (int i = 0; i < n; ++i) {
    wchar_t буфер[512] = {};
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
    mii.dwTypeData = буфер;
    // Set afresh for each item, because the call overwrites it with the length of the text.
    mii.cch = std::size(буфер) - 1;
    if (!GetMenuItemInfoW(меню, i, TRUE, &mii)) continue;
    Запись з;
    з.уровень = уровень;
    з.разделитель = (mii.fType & MFT_SEPARATOR) != 0;
    з.заголовок = з.разделитель ? std::string() : изМеню(буфер);
    з.текстМеню = з.разделитель ? std::string() : win::узк(буфер);
    з.отключён = (mii.fState & MFS_DISABLED) != 0;
    з.отмечен = (mii.fState & MFS_CHECKED) != 0;
    з.подменю = mii.hSubMenu != nullptr;
    з.ид = static_cast<int>(mii.wID);
    const int k = з.ид - первыйИд;
    // The id leads back to the record: 1002 is element 2.
    if (k >= 0 && k < static_cast<int>(элементы.size())) з.подсказка = элементы[k].подсказка;
    в.push_back(з);
    if (mii.hSubMenu) прочитатьМеню(mii.hSubMenu, уровень + 1, элементы, в);
  }
}

LRESULT CALLBACK процедура(HWND окно, UINT сообщение, WPARAM w, LPARAM l) {
  auto *н = reinterpret_cast<Нить *>(GetWindowLongPtrW(окно, GWLP_USERDATA));
  // Messages that arrive during CreateWindowExW come before Запустить has stored the pointer.
  if (!н) return DefWindowProcW(окно, сообщение, w, l);
  // The shell (re)started: its notification area is empty.
  if (н->панельСоздана && сообщение == н->панельСоздана) {
    добавитьЗначок(*н);
    return 0;
  }
  switch (сообщение) {
  case сообщениеЗначка:
    // The low word of l carries the mouse message; the release of either button opens the menu.
    if (LOWORD(l) == WM_LBUTTONUP || LOWORD(l) == WM_RBUTTONUP) показатьМеню(*н);
    return 0;
  case сообщениеПротолкнуть:
    применитьВсё(*н);
    return 0;
  case сообщениеПрочитать: {
    // Pending changes go in first, so the caller reads back a menu that includes whatever it has
    // just recorded.
    применитьВсё(*н);
    std::vector<Элемент> элементы;
    {
      std::lock_guard з(общее().м);
      элементы = общее().элементы;
    }
    // l points to a vector on the caller's stack. That holds because the message is sent, not
    // posted: the caller stays blocked until this returns.
    прочитатьМеню(н->корень.get(), 0, элементы, *reinterpret_cast<std::vector<Запись> *>(l));
    return 0;
  }
  case WM_COMMAND:
    if (HIWORD(w) == 0) нажато(LOWORD(w));
    return 0;
  case WM_DPICHANGED:
    // The new DPI comes with the message; the window itself is never shown,
    // so it is not moved to the suggested place.
    применитьЗначок(*н, сторонаДляDPI(LOWORD(w)));
    return 0;
  case WM_SETTINGCHANGE:
  case WM_DISPLAYCHANGE:
    применитьЗначок(*н, 0);
    // Unlike the cases that return, these go on to the default handling as well.
    break;
  case WM_POWERBROADCAST:
    // Windows sends both resume kinds after a resume the user started; each
    // is passed on, and the hook's receiver folds wakes close together.
    if (w == PBT_APMRESUMEAUTOMATIC || w == PBT_APMRESUMESUSPEND) {
      std::function<void()> проснулся;
      {
        std::lock_guard з(общее().м);
        проснулся = общее().проснулся;
      }
      if (проснулся) проснулся();
    }
    return TRUE;
  case сообщениеВыйти:
    // Calls back into this procedure with WM_DESTROY before returning.
    DestroyWindow(окно);
    return 0;
  case WM_DESTROY: {
    // The icon is removed while the window handle that identifies it is still valid; the quit
    // message then ends the loop in Запустить.
    NOTIFYICONDATAW д = данныеЗначка(*н, 0, {});
    Shell_NotifyIconW(NIM_DELETE, &д);
    PostQuitMessage(0);
    return 0;
  }
  default:
    break;
  }
  return DefWindowProcW(окно, сообщение, w, l);
}

// Records a change of entry п and pushes it to the window thread.
template <class F> void изменить(int ид, std::uint64_t запуск, F &&f) {
  Общее &о = общее();
  HWND окно;
  {
    std::lock_guard з(о.м);
    const int i = ид - первыйИд;
    // The run is compared as well as the index, since a later run hands out the same ids again.
    if (запуск != о.запуск || i < 0 || i >= static_cast<int>(о.элементы.size())) return;
    f(о.элементы[i]);
    ++о.элементы[i].версия;
    окно = о.окно;
  }
  // With no window yet the change simply stays recorded, and Запустить applies it at the start.
  if (окно) PostMessageW(окно, сообщениеПротолкнуть, 0, 0);
}

// Reads the record, not the live menu, so a change is visible to its maker at once; a dead entry
// gives иначе. f runs under the lock and must not call back into the module.
template <class T, class F> T прочесть(int ид, std::uint64_t запуск, T иначе, F &&f) {
  Общее &о = общее();
  std::lock_guard з(о.м);
  const int i = ид - первыйИд;
  if (запуск != о.запуск || i < 0 || i >= static_cast<int>(о.элементы.size())) return иначе;
  return f(о.элементы[i]);
}

void протолкнуть() {
  HWND окно;
  {
    std::lock_guard з(общее().м);
    окно = общее().окно;
  }
  if (окно) PostMessageW(окно, сообщениеПротолкнуть, 0, 0);
}

} // namespace

// The friend of Пункт through which the free functions reach its private constructor.
struct Доступ {
  static Пункт пункт(int ид, std::uint64_t запуск) { return Пункт(ид, запуск); }
  static Пункт добавить(Элемент э) {
    Общее &о = общее();
    Пункт п;
    {
      std::lock_guard з(о.м);
      о.элементы.push_back(std::move(э));
      // The id follows from the position: the first entry gets 1000, the third 1002. It is taken
      // under the same lock as the append, so two tasks adding at once cannot get the same one.
      п = Пункт(первыйИд + static_cast<int>(о.элементы.size()) - 1, о.запуск);
    }
    протолкнуть();
    return п;
  }
};

void Пункт::ЗадатьЗаголовок(const std::string &заголовок) const {
  изменить(ид_, запуск_, [&](Элемент &э) { э.заголовок = заголовок; });
}
void Пункт::Отключить() const {
  изменить(ид_, запуск_, [](Элемент &э) { э.отключён = true; });
}
void Пункт::Включить() const {
  изменить(ид_, запуск_, [](Элемент &э) { э.отключён = false; });
}
void Пункт::Отметить() const {
  изменить(ид_, запуск_, [](Элемент &э) { э.отмечен = true; });
}
void Пункт::СнятьОтметку() const {
  изменить(ид_, запуск_, [](Элемент &э) { э.отмечен = false; });
}
bool Пункт::Отмечен() const {
  return прочесть(ид_, запуск_, false, [](const Элемент &э) { return э.отмечен; });
}
bool Пункт::Отключён() const {
  return прочесть(ид_, запуск_, false, [](const Элемент &э) { return э.отключён; });
}
std::string Пункт::Заголовок() const {
  return прочесть(ид_, запуск_, std::string(), [](const Элемент &э) { return э.заголовок; });
}

Пункт Пункт::ДобавитьПодпункт(const std::string &заголовок, const std::string &подсказка) const {
  // An empty or dead entry gets no sub-entry, and the caller receives an empty Пункт.
  if (!прочесть(ид_, запуск_, false, [](const Элемент &) { return true; })) return {};
  return Доступ::добавить({.родитель = ид_, .заголовок = заголовок, .подсказка = подсказка});
}

bool Пункт::ЖдатьНажатия() const {
  Общее &о = общее();
  std::unique_lock з(о.м);
  const int i = ид_ - первыйИд;
  for (;;) {
    // Checked again after each wake-up: the list may have grown, or the run may have ended and
    // emptied it, so no reference to the element is kept across the wait.
    if (запуск_ != о.запуск || i < 0 || i >= static_cast<int>(о.элементы.size())) return false;
    if (о.элементы[i].нажатий > 0) {
      --о.элементы[i].нажатий;
      return true;
    }
    о.нажатие.wait(з);
  }
}

Пункт ВзятьНажатиеИз(const std::function<bool(int ид)> &свой) {
  Общее &о = общее();
  std::lock_guard з(о.м);
  // Goes by position in the list, not by time of click: with clicks on both 1000 and 1003, 1000 is
  // served first.
  for (std::size_t i = 0; i < о.элементы.size(); ++i) {
    const int ид = первыйИд + static_cast<int>(i);
    if (о.элементы[i].нажатий > 0 && свой(ид)) {
      --о.элементы[i].нажатий;
      return Доступ::пункт(ид, о.запуск);
    }
  }
  return {};
}

// Replaces the earlier hook. A call already under way works on its own copy and may still finish
// afterwards.
void ПослеНажатия(std::function<void()> fn) {
  std::lock_guard з(общее().м);
  общее().послеНажатия = std::move(fn);
}

void ПриПробуждении(std::function<void()> fn) {
  std::lock_guard з(общее().м);
  общее().проснулся = std::move(fn);
}

Пункт ДобавитьПункт(const std::string &заголовок, const std::string &подсказка) {
  return Доступ::добавить({.заголовок = заголовок, .подсказка = подсказка});
}

Пункт ДобавитьФлажок(const std::string &заголовок, const std::string &подсказка, bool отмечен) {
  return Доступ::добавить({.заголовок = заголовок, .подсказка = подсказка, .отмечен = отмечен});
}

void ДобавитьРазделитель() {
  Элемент э;
  э.вид = Вид::разделитель;
  (void)Доступ::добавить(std::move(э)); // a separator is never changed later
}

osnova::Готово ЗадатьЗначок(std::string байтыICO) {
  // Parsed before anything is recorded, so bytes that do not parse leave the current picture
  // alone.
  auto образы = ikonka::Разобрать(байтыICO);
  if (!образы) return osnova::Сбой(образы.error());
  HWND окно;
  {
    std::lock_guard з(общее().м);
    общее().ico = std::move(байтыICO);
    общее().образы = std::move(*образы);
    ++общее().версияЗначка;
    окно = общее().окно;
  }
  // Applied before returning, so that the side in use can be read at once.
  if (окно) SendMessageW(окно, сообщениеПротолкнуть, 0, 0);
  return {};
}

void ЗадатьПодсказку(const std::string &текст) {
  std::wstring ш = win::шир(текст);
  // The array's size less its terminator: 127 of 128 units.
  constexpr size_t предел = std::size(NOTIFYICONDATAW{}.szTip) - 1;
  if (ш.size() > предел) {
    // Leaves room for the "…". A text of 130 units keeps 126 and ends up with 127; if unit 126
    // opens a surrogate pair, it keeps 125 and ends up with 126.
    size_t n = предел - 1;
    // Never half of a surrogate pair.
    if (n > 0 && ш[n - 1] >= 0xD800 && ш[n - 1] <= 0xDBFF) --n;
    ш = ш.substr(0, n) + L"…";
  }
  {
    std::lock_guard з(общее().м);
    общее().подсказка = std::move(ш);
    ++общее().версияПодсказки;
  }
  протолкнуть();
}

// Sets up the window, publishes it, applies what was recorded beforehand, then runs the message
// loop until the window is destroyed. The state н lives on this stack frame and the window holds a
// bare pointer to it, so the frame has to outlast the loop.
osnova::Готово Запустить(std::function<void()> готов, std::function<void()> выход) {
  Нить н;
  н.панельСоздана = RegisterWindowMessageW(L"TaskbarCreated");
  const HINSTANCE экземпляр = GetModuleHandleW(nullptr);
  WNDCLASSEXW класс{};
  класс.cbSize = sizeof класс;
  класс.lpfnWndProc = процедура;
  класс.hInstance = экземпляр;
  класс.lpszClassName = классОкна;
  // The class is not unregistered at the end, so a second run in the same process finds it there
  // already.
  if (!RegisterClassExW(&класс) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return osnova::Сбой(win::системная("значок: класс окна не зарегистрирован"));
  // A hidden top-level window: the shell's "TaskbarCreated" reaches only those.
  н.окно = CreateWindowExW(0, классОкна, L"ZELK", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                           экземпляр, nullptr);
  if (!н.окно) return osnova::Сбой(win::системная("значок: окно не создалось"));
  н.корень = Меню(CreatePopupMenu());
  SetWindowLongPtrW(н.окно, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&н));
  bool сразу;
  {
    std::lock_guard з(общее().м);
    общее().окно = н.окно;
    // Read under the same lock that publishes the window: Выйти either sees the window and posts
    // to it, or has left the flag to be found here.
    сразу = общее().выйти;
  }
  // Before the icon is added, so that the picture is already loaded and the very first NIM_ADD can
  // carry it.
  применитьВсё(н);
  добавитьЗначок(н);
  if (сразу) PostMessageW(н.окно, сообщениеВыйти, 0, 0);
  osnova::Готово итог;
  if (готов) {
    итог = win::запуститьНить(std::move(готов));
    // Nothing would drive the tray without готов, so the loop is ended through the usual path and
    // the error is returned after the clean-up.
    if (!итог) PostMessageW(н.окно, сообщениеВыйти, 0, 0);
  }
  MSG m;
  // GetMessageW gives 0 on quit and -1 on an error; both end the loop.
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  {
    Общее &о = общее();
    std::lock_guard з(о.м);
    о.окно = nullptr;
    о.выйти = false;
    // Entries still held by tasks carry the old number, so their 1000 cannot touch the 1000 of the
    // next run.
    ++о.запуск;
    о.элементы.clear();
    о.ico.clear();
    о.образы.clear();
    о.подсказка.clear();
    о.сторона = 0;
    о.добавлений = 0;
    // Waiters in ЖдатьНажатия wake, see the changed run number and return false.
    о.нажатие.notify_all();
  }
  // Called after the lock is released and the state is cleared, so it may use the module again.
  if (выход) выход();
  return итог;
}

void Выйти() {
  HWND окно;
  {
    std::lock_guard з(общее().м);
    окно = общее().окно;
    // Kept for the next Запустить, which then ends as soon as its loop starts.
    if (!окно) общее().выйти = true;
  }
  if (окно) PostMessageW(окно, сообщениеВыйти, 0, 0);
}

void УбратьЗначокПриСбое() {
  HWND окно = nullptr;
  // When the lock is taken, the icon is left alone.
  if (общее().м.try_lock()) {
    окно = общее().окно;
    общее().м.unlock();
  }
  if (!окно) return;
  // The window and the id are enough for the shell to find the icon.
  NOTIFYICONDATAW д{};
  д.cbSize = sizeof д;
  д.hWnd = окно;
  д.uID = идЗначка;
  Shell_NotifyIconW(NIM_DELETE, &д);
}

std::vector<Запись> Содержимое() {
  HWND окно;
  {
    std::lock_guard з(общее().м);
    окно = общее().окно;
  }
  std::vector<Запись> в;
  // Blocks until the window thread has filled the vector, so it must be called without the lock.
  // With no window the result is empty.
  if (окно) SendMessageW(окно, сообщениеПрочитать, 0, reinterpret_cast<LPARAM>(&в));
  return в;
}

std::uintptr_t Окно() {
  std::lock_guard з(общее().м);
  return reinterpret_cast<std::uintptr_t>(общее().окно);
}

std::string Подсказка() {
  std::lock_guard з(общее().м);
  return win::узк(общее().подсказка);
}

int СторонаЗначка() {
  std::lock_guard з(общее().м);
  return общее().сторона;
}

int Добавлений() {
  std::lock_guard з(общее().м);
  return общее().добавлений;
}

void Нажать(int ид) {
  нажато(ид);
}

} // namespace lotok
