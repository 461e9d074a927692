#include "win/okno.h"

#include <windows.h>
#include <initguid.h>
#include <oleacc.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "win/ruchka.h"
#include "win/sistema.h"

namespace okno {

namespace {

constexpr DWORD стильОкна = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX; // 0x00CA0000
constexpr DWORD стильНадписи = WS_CHILD | WS_VISIBLE | SS_NOPREFIX;
constexpr DWORD стильКнопки = WS_CHILD | WS_VISIBLE | WS_TABSTOP; // 0x50010000
// Beyond the plain list: its height as asked (not cut down to whole entries,
// so that it lines up with the rows beside it), and a horizontal scroll bar
// for an entry wider than the list.
constexpr DWORD стильСписка = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL |
                              WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
constexpr DWORD стильПоля = WS_CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL; // 0x40810080
constexpr UINT сообщениеФокус = WM_APP + 1;
constexpr UINT сообщениеУничтожить = WM_APP + 2;

using win::Шрифт;

// What the window's thread and the other tasks share about one window.
struct Состояние {
  Описание описание;
  std::vector<HWND> элементы; // written once, before the window is shown
  Шрифт обычный, жирный;
  std::atomic<int> поУмолчанию{0};
  // The monitor's DPI (the frame's), and the DPI the window is laid out for:
  // the monitor's, or a smaller one where the window would not fit.
  std::atomic<unsigned> dpiЭкрана{96}, dpi{96};
  HWND фокус = nullptr;  // the control that had the focus when the window was left
  bool свёрнуто = false; // window thread only
  // A client size asked for while minimised (width << 32 | height), applied on restore.
  std::atomic<std::uint64_t> отложено{0};
};

std::mutex замок;
std::map<HWND, std::shared_ptr<Состояние>> окна;

std::shared_ptr<Состояние> состояние(HWND окно) {
  std::lock_guard з(замок);
  const auto н = окна.find(окно);
  return н == окна.end() ? nullptr : н->second;
}

HWND в(Ручка р) {
  return reinterpret_cast<HWND>(р);
}

unsigned dpiОкна(HWND окно) {
  using ОкнаDPI = UINT(WINAPI *)(HWND);
  static const auto функция = reinterpret_cast<ОкнаDPI>(
      reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  const unsigned dpi = функция ? функция(окно) : 0;
  if (dpi) return dpi;
  const HDC dc = GetDC(nullptr);
  const int системный = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return системный > 0 ? static_cast<unsigned>(системный) : 96;
}

RECT внешний(int ш, int в, unsigned dpi) {
  RECT р{0, 0, ш, в};
  using ДляDPI = BOOL(WINAPI *)(RECT *, DWORD, BOOL, DWORD, UINT);
  static const auto функция = reinterpret_cast<ДляDPI>(reinterpret_cast<void *>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  if (!функция || !функция(&р, стильОкна, FALSE, 0, dpi))
    AdjustWindowRectEx(&р, стильОкна, FALSE, 0);
  return р;
}

RECT рабочаяОбласть(HMONITOR монитор) {
  MONITORINFO сведения{};
  сведения.cbSize = sizeof сведения;
  if (монитор && GetMonitorInfoW(монитор, &сведения)) return сведения.rcWork;
  RECT р{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &р, 0))
    р = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return р;
}

Экран экран(HMONITOR монитор, unsigned dpiЭкрана) {
  const RECT р = рабочаяОбласть(монитор);
  const RECT рамка = внешний(0, 0, dpiЭкрана);
  return {dpiЭкрана, (р.right - р.left) - (рамка.right - рамка.left),
          (р.bottom - р.top) - (рамка.bottom - рамка.top)};
}

unsigned dpiРаскладки(const Состояние &с, const Экран &э) {
  return с.описание.dpiРаскладки ? с.описание.dpiРаскладки(э) : э.dpi;
}

HFONT сделатьШрифт(int размер, bool жирный, unsigned dpi) {
  LOGFONTW л{};
  л.lfHeight = -Мера(размер, dpi);
  л.lfWeight = жирный ? FW_BOLD : FW_NORMAL;
  л.lfCharSet = RUSSIAN_CHARSET; // 204
  wcscpy(л.lfFaceName, L"Segoe UI");
  return CreateFontIndirectW(&л);
}

void поставитьШрифты(Состояние &с, unsigned dpi) {
  Шрифт обычный(сделатьШрифт(с.описание.шрифт, false, dpi));
  Шрифт жирный(сделатьШрифт(с.описание.жирный, true, dpi));
  for (size_t i = 0; i < с.элементы.size(); ++i) {
    const HFONT ш = с.описание.элементы[i].жирный ? жирный.get() : обычный.get();
    SendMessageW(с.элементы[i], WM_SETFONT, reinterpret_cast<WPARAM>(ш), TRUE);
  }
  // The old fonts go only once no control uses them.
  с.обычный = std::move(обычный);
  с.жирный = std::move(жирный);
}

// The names of the lists and the field for screen readers, through the
// system's accessibility annotations; a system without them keeps the
// label before each control, which readers also take as its name.
void назвать(const Состояние &с) {
  IAccPropServices *службы = nullptr;
  if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IAccPropServices, reinterpret_cast<void **>(&службы))))
    return;
  for (size_t i = 0; i < с.элементы.size(); ++i) {
    const std::string &имя = с.описание.элементы[i].имя;
    if (имя.empty()) continue;
    службы->SetHwndPropStr(с.элементы[i], OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_NAME,
                           win::шир(имя).c_str());
  }
  службы->Release();
}

bool свой(HWND окно, HWND э) {
  return э && IsChild(окно, э) && IsWindowVisible(э) && IsWindowEnabled(э);
}

LRESULT CALLBACK процедура(HWND окно, UINT сообщение, WPARAM w, LPARAM l) {
  const auto с = состояние(окно);
  if (!с) return DefWindowProcW(окно, сообщение, w, l);
  switch (сообщение) {
  case WM_CLOSE:
    ShowWindow(окно, SW_HIDE);
    return 0;
  case WM_COMMAND: {
    const int ид = LOWORD(w);
    // Esc, through the dialog keys of the loop.
    if (ид == IDCANCEL && l == 0) {
      ShowWindow(окно, SW_HIDE);
      return 0;
    }
    if (с->описание.команда) с->описание.команда(ид, HIWORD(w));
    return 0;
  }
  case DM_GETDEFID:
    if (const int ид = с->поУмолчанию) return MAKELRESULT(ид, DC_HASDEFID);
    return 0;
  case WM_ACTIVATE:
    if (LOWORD(w) == WA_INACTIVE) {
      const HWND ф = GetFocus();
      if (IsChild(окно, ф)) с->фокус = ф;
    } else {
      HWND ф = свой(окно, с->фокус) ? с->фокус : GetNextDlgTabItem(окно, nullptr, FALSE);
      if (ф) SetFocus(ф);
    }
    return 0;
  case сообщениеФокус:
    if (свой(окно, reinterpret_cast<HWND>(w))) SetFocus(reinterpret_cast<HWND>(w));
    return 0;
  case WM_DPICHANGED: {
    const RECT *предложено = reinterpret_cast<const RECT *>(l);
    с->dpiЭкрана = LOWORD(w);
    const unsigned dpi =
        dpiРаскладки(*с, экран(MonitorFromRect(предложено, MONITOR_DEFAULTTONEAREST), LOWORD(w)));
    с->dpi = dpi;
    поставитьШрифты(*с, dpi);
    SetWindowPos(окно, nullptr, предложено->left, предложено->top,
                 предложено->right - предложено->left, предложено->bottom - предложено->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (с->описание.сменаDPI) с->описание.сменаDPI(dpi);
    return 0;
  }
  case WM_SETTINGCHANGE:
  case WM_DISPLAYCHANGE: {
    // A new screen size or a taskbar moved: the window may fit at another scale.
    if (сообщение == WM_SETTINGCHANGE && w != SPI_SETWORKAREA) break;
    const unsigned dpi =
        dpiРаскладки(*с, экран(MonitorFromWindow(окно, MONITOR_DEFAULTTONEAREST), с->dpiЭкрана));
    if (dpi != с->dpi) {
      с->dpi = dpi;
      поставитьШрифты(*с, dpi);
      if (с->описание.сменаDPI) с->описание.сменаDPI(dpi);
    }
    return 0;
  }
  case WM_SIZE:
    if (w == SIZE_MINIMIZED && !с->свёрнуто) {
      с->свёрнуто = true;
      if (с->описание.свёрнуто) с->описание.свёрнуто();
    } else if (w == SIZE_RESTORED && с->свёрнуто) {
      с->свёрнуто = false;
      if (const std::uint64_t размер = с->отложено.exchange(0))
        РазмерКлиента(reinterpret_cast<Ручка>(окно), static_cast<int>(размер >> 32),
                      static_cast<int>(размер & 0xFFFFFFFF));
      if (с->описание.развёрнуто) с->описание.развёрнуто();
    }
    return 0;
  case сообщениеУничтожить:
    DestroyWindow(окно);
    return 0;
  case WM_DESTROY:
    PostQuitMessage(0);
    return 0;
  default:
    break;
  }
  return DefWindowProcW(окно, сообщение, w, l);
}

HWND создатьЭлемент(HWND окно, const ОписаниеЭлемента &э, unsigned dpi) {
  const wchar_t *класс = L"STATIC";
  DWORD стиль = стильНадписи, доп = 0;
  switch (э.вид) {
  case Вид::Надпись:
    break;
  case Вид::Кнопка:
    класс = L"BUTTON";
    стиль = стильКнопки;
    break;
  case Вид::Список:
    класс = L"LISTBOX";
    стиль = стильСписка;
    break;
  case Вид::Поле:
    класс = L"EDIT";
    стиль = стильПоля;
    доп = WS_EX_CLIENTEDGE;
    break;
  }
  if (э.виден && э.вид == Вид::Поле) стиль |= WS_VISIBLE;
  if (!э.виден) стиль &= ~WS_VISIBLE;
  return CreateWindowExW(доп, класс, win::шир(э.текст).c_str(), стиль, Мера(э.x, dpi),
                         Мера(э.y, dpi), Мера(э.ш, dpi), Мера(э.в, dpi), окно,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(э.ид)),
                         GetModuleHandleW(nullptr), nullptr);
}

} // namespace

int Мера(int значение, unsigned dpi) {
  if (dpi < 96) dpi = 96;
  return static_cast<int>(static_cast<long long>(значение) * dpi / 96);
}

Ручка Создать(const Описание &описание) {
  const std::wstring класс = win::шир(описание.класс);
  WNDCLASSEXW к{};
  к.cbSize = sizeof к;
  к.lpfnWndProc = процедура;
  к.hInstance = GetModuleHandleW(nullptr);
  к.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  к.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  к.lpszClassName = класс.c_str();
  if (!RegisterClassExW(&к) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return 0;
  // The accessibility annotations are COM objects of this thread.
  (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  const HWND окно =
      CreateWindowExW(0, класс.c_str(), win::шир(описание.заголовок).c_str(), стильОкна, 0, 0, 100,
                      100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!окно) return 0;
  auto с = std::make_shared<Состояние>();
  с->описание = описание;
  // Centred in the primary monitor's work area (the taskbar left clear), at
  // the DPI the window got there and the scale at which it fits.
  const HMONITOR первый = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
  const unsigned dpiЭкрана = dpiОкна(окно);
  const unsigned dpi = dpiРаскладки(*с, экран(первый, dpiЭкрана));
  с->dpiЭкрана = dpiЭкрана;
  с->dpi = dpi;
  const RECT р = внешний(Мера(описание.ширина, dpi), Мера(описание.высота, dpi), dpiЭкрана);
  const int ш = р.right - р.left, в = р.bottom - р.top;
  const RECT работа = рабочаяОбласть(первый);
  SetWindowPos(окно, nullptr,
               std::max(работа.left, работа.left + (работа.right - работа.left - ш) / 2),
               std::max(работа.top, работа.top + (работа.bottom - работа.top - в) / 2), ш, в,
               SWP_NOZORDER | SWP_NOACTIVATE);
  for (const ОписаниеЭлемента &э : описание.элементы)
    с->элементы.push_back(создатьЭлемент(окно, э, dpi));
  поставитьШрифты(*с, dpi);
  назвать(*с);
  std::lock_guard з(замок);
  окна[окно] = std::move(с);
  return reinterpret_cast<Ручка>(окно);
}

void Цикл(Ручка р) {
  const HWND окно = в(р);
  const auto с = состояние(окно);
  if (!с) return;
  const HWND поле = с->описание.полеВвода ? GetDlgItem(окно, с->описание.полеВвода) : nullptr;
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    // Enter is ours, not the dialog manager's (which would press whichever
    // button looks default, or the one with the focus): the field's own
    // action, else the default button, else nothing.
    if (m.message == WM_KEYDOWN && m.wParam == VK_RETURN &&
        (m.hwnd == окно || IsChild(окно, m.hwnd))) {
      if (поле && m.hwnd == поле) {
        if (с->описание.ввод) с->описание.ввод();
      } else if (const int ид = с->поУмолчанию) {
        const HWND кнопка = GetDlgItem(окно, ид);
        if (свой(окно, кнопка))
          SendMessageW(окно, WM_COMMAND, MAKEWPARAM(ид, BN_CLICKED),
                       reinterpret_cast<LPARAM>(кнопка));
      }
      continue;
    }
    if (IsWindow(окно) && IsDialogMessageW(окно, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  std::lock_guard з(замок);
  окна.erase(окно);
}

void Уничтожить(Ручка окно) {
  // DestroyWindow works only on the window's own thread.
  if (IsWindow(в(окно))) PostMessageW(в(окно), сообщениеУничтожить, 0, 0);
}

bool Есть(Ручка окно) {
  return окно && IsWindow(в(окно));
}

bool Видно(Ручка окно) {
  return Есть(окно) && IsWindowVisible(в(окно)) && !IsIconic(в(окно));
}

bool Свёрнуто(Ручка окно) {
  return Есть(окно) && IsIconic(в(окно));
}

void Показать(Ручка окно) {
  // SW_SHOW alone would leave a minimised window on the taskbar.
  ShowWindow(в(окно), IsIconic(в(окно)) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(в(окно));
}

void Спрятать(Ручка окно) {
  ShowWindow(в(окно), SW_HIDE);
}

unsigned DPI(Ручка окно) {
  const auto с = состояние(в(окно));
  return с ? с->dpi.load() : dpiОкна(в(окно));
}

Ручка Элемент(Ручка окно, int i) {
  const auto с = состояние(в(окно));
  if (!с || i < 0 || i >= static_cast<int>(с->элементы.size())) return 0;
  return reinterpret_cast<Ручка>(с->элементы[i]);
}

void РазмерКлиента(Ручка окно, int ширина, int высота) {
  // The frame the window has now, rather than the one the system would
  // compute for the DPI: the same on Windows, and exact where the two differ.
  const auto с = состояние(в(окно));
  // Minimised, the window's rectangles are its icon's.
  if (с && IsIconic(в(окно))) {
    с->отложено = static_cast<std::uint64_t>(ширина) << 32 | static_cast<std::uint32_t>(высота);
    return;
  }
  if (с) с->отложено = 0;
  RECT весь{}, клиент{};
  if (!GetWindowRect(в(окно), &весь) || !GetClientRect(в(окно), &клиент)) return;
  const int рамкаШ = (весь.right - весь.left) - клиент.right;
  const int рамкаВ = (весь.bottom - весь.top) - клиент.bottom;
  const int ш = ширина + рамкаШ, в_ = высота + рамкаВ;
  // Grown downwards past the work area, it moves up as far as it must.
  const RECT работа = рабочаяОбласть(MonitorFromWindow(в(окно), MONITOR_DEFAULTTONEAREST));
  const int верх = std::max<int>(работа.top, std::min<int>(весь.top, работа.bottom - в_));
  UINT флаги = SWP_NOZORDER | SWP_NOACTIVATE;
  if (верх == весь.top) флаги |= SWP_NOMOVE;
  SetWindowPos(в(окно), nullptr, весь.left, верх, ш, в_, флаги);
}

void Перерисовать(Ручка окно) {
  RedrawWindow(в(окно), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void КнопкаПоУмолчанию(Ручка окно, int ид) {
  const auto с = состояние(в(окно));
  if (!с) return;
  с->поУмолчанию = ид;
  for (size_t i = 0; i < с->элементы.size(); ++i) {
    if (с->описание.элементы[i].вид != Вид::Кнопка) continue;
    const bool да = с->описание.элементы[i].ид == ид;
    SendMessageW(с->элементы[i], BM_SETSTYLE, да ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }
}

void ЗадатьТекст(Ручка э, const std::string &текст) {
  SetWindowTextW(в(э), win::шир(текст).c_str());
}

std::string Текст(Ручка э) {
  wchar_t буфер[256] = {};
  const int n = GetWindowTextW(в(э), буфер, 256);
  return win::узк(std::wstring_view(буфер, n > 0 ? n : 0));
}

void ПоказатьЭлемент(Ручка э, bool виден) {
  ShowWindow(в(э), виден ? SW_SHOW : SW_HIDE);
}

bool ВиденЭлемент(Ручка э) {
  return IsWindowVisible(в(э));
}

void Переместить(Ручка э, int x, int y, int ш, int в_) {
  MoveWindow(в(э), x, y, ш, в_, TRUE);
}

void Включить(Ручка э, bool вкл) {
  EnableWindow(в(э), вкл);
}

bool Включён(Ручка э) {
  return IsWindowEnabled(в(э));
}

void Фокус(Ручка окно, Ручка э) {
  PostMessageW(в(окно), сообщениеФокус, static_cast<WPARAM>(э), 0);
}

void Очистить(Ручка список) {
  SendMessageW(в(список), LB_RESETCONTENT, 0, 0);
  SendMessageW(в(список), LB_SETHORIZONTALEXTENT, 0, 0);
}

// The text's size in the control's own font, wrapped at ширина when it is above 0.
static SIZE размерТекста(HWND э, const std::wstring &т, int ширина) {
  const HDC dc = GetDC(э);
  const HGDIOBJ было = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(э, WM_GETFONT, 0, 0)));
  RECT р{0, 0, ширина > 0 ? ширина : 0, 0};
  DrawTextW(dc, т.c_str(), -1, &р,
            DT_CALCRECT | DT_NOPREFIX | (ширина > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(dc, было);
  ReleaseDC(э, dc);
  return {р.right - р.left, р.bottom - р.top};
}

void ДобавитьСтроку(Ручка список, const std::string &строка) {
  const std::wstring т = win::шир(строка);
  SendMessageW(в(список), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(т.c_str()));
  const int ширина = размерТекста(в(список), т, 0).cx + 6;
  if (ширина > SendMessageW(в(список), LB_GETHORIZONTALEXTENT, 0, 0))
    SendMessageW(в(список), LB_SETHORIZONTALEXTENT, ширина, 0);
}

int СтрокТекста(Ручка э, int ширина) {
  const int строка = размерТекста(в(э), L"Ag", ширина).cy;
  const int всего = размерТекста(в(э), win::шир(Текст(э)), ширина).cy;
  return строка > 0 ? (всего + строка - 1) / строка : 0;
}

void Выделить(Ручка список, int i) {
  SendMessageW(в(список), LB_SETCURSEL, static_cast<WPARAM>(i), 0);
}

int Выделенная(Ручка список) {
  return static_cast<int>(SendMessageW(в(список), LB_GETCURSEL, 0, 0));
}

std::vector<std::string> Строки(Ручка список) {
  std::vector<std::string> строки;
  const int n = static_cast<int>(SendMessageW(в(список), LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    const LRESULT длина = SendMessageW(в(список), LB_GETTEXTLEN, i, 0);
    if (длина < 0) continue;
    std::wstring т(static_cast<size_t>(длина) + 1, L'\0');
    const LRESULT k = SendMessageW(в(список), LB_GETTEXT, i, reinterpret_cast<LPARAM>(т.data()));
    т.resize(k > 0 ? static_cast<size_t>(k) : 0);
    строки.push_back(win::узк(т));
  }
  return строки;
}

} // namespace okno
