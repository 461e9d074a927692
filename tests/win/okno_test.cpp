// The main window in this process, on the display: its controls as the
// system holds them, placed by the layout at the window's DPI, and the
// handlers behind its buttons against the stand-ins. Each test builds the
// window of its process, so ctest runs each in a process of its own.
#include "okno_windows.h"

#include <windows.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "admin.h"
#include "kachestvo/kachestvo.h"
#include "konsol.h"
#include "okno_vnutri.h"
#include "podklyuchenie.h"
#include "podstavnoy.h"
#include "store.h"
#include "tunnel.h"
#include "uslugi.h"
#include "vremenno.h"
#include "win/ozhidanie.h"
#include "win/sistema.h"
#include "zhurnal.h"

using namespace raskladka;

namespace {

bool ждать(const std::function<bool()> &условие, int секунд = 30) {
  return win::ждатьПока(условие, std::chrono::seconds(секунд), std::chrono::milliseconds(50));
}

HWND окноСейчас() {
  return reinterpret_cast<HWND>(ручкаОкна());
}
HWND элемент(Элемент э) {
  return reinterpret_cast<HWND>(элементОкна(э));
}
bool виден(Элемент э) {
  return IsWindowVisible(элемент(э)) != FALSE;
}
std::string подсказка() {
  return прочитатьТекст(Подсказка);
}

// The windows of this process with the window's class.
int окон() {
  struct Счёт {
    int n = 0;
  } счёт;
  EnumWindows(
      [](HWND h, LPARAM l) -> BOOL {
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        wchar_t класс[64] = {};
        GetClassNameW(h, класс, 64);
        if (pid == GetCurrentProcessId() && std::wstring(класс) == L"ZelkOkno")
          ++reinterpret_cast<Счёт *>(l)->n;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&счёт));
  return счёт.n;
}

// A user of the test's own with the program in tray mode; the window ends with the test.
struct Пользователь {
  ВременныйКаталог дом;
  Переменная appdata{"APPDATA", дом.путь()};
  Переменная local{"LOCALAPPDATA", дом.путь()};
  Пользователь() {
    объявитьDPI();
    protsess::режимЗначка = true;
  }
  ~Пользователь() {
    if (const okno::Ручка р = ручкаОкна()) {
      okno::Уничтожить(р);
      ждать([] { return ручкаОкна() == 0; }, 10);
    }
    protsess::режимЗначка = false;
  }
};

// Shows the window and waits for its first full refresh.
void открыть() {
  показатьОкно();
  ASSERT_TRUE(ждать([] {
    return окноСейчас() && IsWindowVisible(окноСейчас()) &&
           прочитатьТекст(Состояние) != "Проверяю…" && !подсказка().empty();
  })) << хвостЖурнала(20);
}

struct ЖдёмЭлемент {
  const wchar_t *класс;
  int ид;
  DWORD стиль;
  int шрифт; // character size in 96-DPI units
  bool жирный;
};
// The controls in their order; the style bits that must be set.
const ЖдёмЭлемент ждёмЭлементы[элементов] = {
    {L"Static", 0, 0x50000000, 15, false},    {L"Button", 1011, 0x40010000, 15, false},
    {L"Static", 0, 0x50000000, 22, true},     {L"Static", 0, 0x50000000, 15, false},
    {L"Static", 0, 0x50000000, 15, false},    {L"Static", 0, 0x50000000, 15, false},
    {L"Static", 0, 0x50000000, 15, false},    {L"Static", 0, 0x50000000, 15, false},
    {L"Static", 0, 0x50000000, 15, false},    {L"ListBox", 1005, 0x40810101, 15, false},
    {L"Edit", 1006, 0x40810080, 15, false},   {L"Button", 1002, 0x40010000, 15, false},
    {L"Button", 1001, 0x40010000, 15, false}, {L"Button", 1010, 0x40010000, 15, false},
    {L"Static", 0, 0x50000000, 15, false},    {L"ListBox", 1007, 0x40810101, 15, false},
    {L"Button", 1008, 0x40010000, 15, false}, {L"Button", 1009, 0x40010000, 15, false},
    {L"Button", 1003, 0x40010000, 15, false}, {L"Button", 1004, 0x40010000, 15, false},
};

// Every control: its class, id, style and font, where the layout puts it at
// the window's DPI, and its text whole inside it. dpiЭкрана: the monitor's, when
// a test has told the window of another than the system reports.
void проверитьОкно(bool вошёл, bool оплата, unsigned dpiЭкрана = 0) {
  const HWND окно = окноСейчас();
  const unsigned dpi = okno::DPI(ручкаОкна());
  const auto м = [dpi](int v) { return okno::Мера(v, dpi); };
  wchar_t класс[64] = {}, заголовок[64] = {};
  GetClassNameW(окно, класс, 64);
  GetWindowTextW(окно, заголовок, 64);
  EXPECT_EQ(std::wstring(класс), L"ZelkOkno");
  EXPECT_EQ(std::wstring(заголовок), L"ZELK");
  // Caption, system menu and minimise box: no resizing, no maximise.
  EXPECT_EQ(GetWindowLongW(окно, GWL_STYLE) & 0x00FF0000, 0x00CA0000);

  const auto есть = [](Элемент э) { return !osnova::Обрезать(прочитатьТекст(э)).empty(); };
  const bool услуги = !okno::Строки(элементОкна(Услуги)).empty();
  // A header too long for one line beside the pay button gets two.
  const bool длинная = вошёл && okno::СтрокТекста(элементОкна(Шапка), м(300)) > 1;
  const Раскладка р = Разложить({.вошёл = вошёл,
                                 .естьУслуги = вошёл && услуги,
                                 .подбор = виден(Подбор),
                                 .строка1 = есть(Строка1),
                                 .строка2 = есть(Строка2),
                                 .строка3 = есть(Строка3),
                                 .живая = есть(Живая),
                                 .длиннаяШапка = длинная});
  // A refresh in another task lays the window out last: it may still be on its
  // way (and move the window, to keep it inside the work area).
  RECT клиент{};
  ждать(
      [&] {
        GetClientRect(окно, &клиент);
        return клиент.bottom == м(р.высота);
      },
      5);
  POINT начало{0, 0};
  ClientToScreen(окно, &начало);
  EXPECT_EQ(клиент.right, м(460));
  EXPECT_EQ(клиент.bottom, м(р.высота)) << "вошёл " << вошёл;
  // The whole window inside its monitor's work area; laid out below the
  // monitor's DPI only where one more would not let the tallest window fit.
  RECT весь{};
  GetWindowRect(окно, &весь);
  MONITORINFO монитор{};
  монитор.cbSize = sizeof монитор;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(окно, MONITOR_DEFAULTTONEAREST), &монитор));
  const RECT &работа = монитор.rcWork;
  EXPECT_GE(весь.top, работа.top);
  EXPECT_LE(весь.bottom, работа.bottom) << "dpi " << dpi;
  EXPECT_GE(весь.left, работа.left);
  EXPECT_LE(весь.right, работа.right);
  if (!dpiЭкрана) dpiЭкрана = GetDpiForWindow(окно);
  EXPECT_LE(dpi, std::max(dpiЭкрана, 96u));
  if (dpi < dpiЭкрана) {
    // The frame the monitor's DPI gives (which the system draws when it moves there).
    RECT р0{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&р0, GetWindowLongW(окно, GWL_STYLE), FALSE, 0, dpiЭкрана);
    const int рамка = р0.bottom - р0.top;
    EXPECT_GT(okno::Мера(НаибольшаяВысота(), dpi + 1) + рамка, работа.bottom - работа.top);
  }
  for (int i = 0; i < элементов; ++i) {
    SCOPED_TRACE(i);
    const HWND э = элемент(static_cast<Элемент>(i));
    const ЖдёмЭлемент &ж = ждёмЭлементы[i];
    wchar_t к[32] = {};
    GetClassNameW(э, к, 32);
    EXPECT_EQ(_wcsicmp(к, ж.класс), 0) << win::узк(к);
    EXPECT_EQ(GetDlgCtrlID(э), ж.ид);
    // Shown or hidden is the layout's (below); a list shows its scroll bars
    // only when its entries need them.
    const DWORD стиль = ж.стиль & ~(WS_VISIBLE | WS_VSCROLL | WS_HSCROLL);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(э, GWL_STYLE)) & стиль, стиль);
    LOGFONTW шрифт{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(э, WM_GETFONT, 0, 0)), sizeof шрифт, &шрифт);
    EXPECT_EQ(шрифт.lfHeight, -м(ж.шрифт));
    EXPECT_EQ(шрифт.lfWeight, ж.жирный ? 700 : 400);
    EXPECT_EQ(шрифт.lfCharSet, 204);
    EXPECT_EQ(std::wstring(шрифт.lfFaceName), L"Segoe UI");

    const Место &место = р.места[i];
    const bool ждёмВиден = i == Оплата ? место.Виден && оплата : место.Виден;
    EXPECT_EQ(IsWindowVisible(э) != FALSE, ждёмВиден);
    if (!ждёмВиден) continue;
    RECT где{};
    GetWindowRect(э, &где);
    EXPECT_EQ(где.left - начало.x, м(место.X));
    EXPECT_EQ(где.top - начало.y, м(место.Y));
    EXPECT_EQ(где.right - где.left, м(место.Ш));
    EXPECT_EQ(где.bottom - где.top, м(место.В));

    // The text fits: labels by the lines it wraps into, buttons and list
    // entries on one line with room for the frame.
    const HDC dc = GetDC(э);
    const HGDIOBJ было =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(э, WM_GETFONT, 0, 0)));
    RECT внутри{};
    GetClientRect(э, &внутри);
    const auto ширинаТекста = [&](const std::wstring &т) {
      SIZE р{};
      GetTextExtentPoint32W(dc, т.c_str(), static_cast<int>(т.size()), &р);
      return р.cx;
    };
    const std::wstring текст = win::шир(okno::Текст(reinterpret_cast<okno::Ручка>(э)));
    if (ж.класс == std::wstring(L"Static") && !текст.empty()) {
      RECT нужно{0, 0, внутри.right, 0};
      DrawTextW(dc, текст.c_str(), -1, &нужно, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
      EXPECT_LE(нужно.bottom, внутри.bottom) << win::узк(текст);
      EXPECT_LE(нужно.right, внутри.right) << win::узк(текст);
    }
    if (ж.класс == std::wstring(L"Button")) {
      EXPECT_LE(ширинаТекста(текст), внутри.right - м(8)) << win::узк(текст);
    }
    // A wider entry is reached by the horizontal scroll bar.
    const LRESULT протяжённость = SendMessageW(э, LB_GETHORIZONTALEXTENT, 0, 0);
    if (ж.класс == std::wstring(L"ListBox")) {
      for (const std::string &с : okno::Строки(reinterpret_cast<okno::Ручка>(э))) {
        EXPECT_LE(ширинаТекста(win::шир(с)), std::max<LRESULT>(внутри.right, протяжённость)) << с;
      }
    }
    SelectObject(dc, было);
    ReleaseDC(э, dc);
  }
}

// The controls that Tab reaches from the first one, in order.
std::vector<int> обходTab() {
  std::vector<int> иды;
  const HWND окно = окноСейчас();
  const HWND первый = GetNextDlgTabItem(окно, nullptr, FALSE);
  for (HWND э = первый; э;) {
    иды.push_back(GetDlgCtrlID(э));
    э = GetNextDlgTabItem(окно, э, FALSE);
    if (э == первый || иды.size() > 30) break;
  }
  return иды;
}

// What a screen reader reads as the control's name.
std::string доступноеИмя(HWND э) {
  (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IAccessible *д = nullptr;
  if (FAILED(AccessibleObjectFromWindow(э, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                        reinterpret_cast<void **>(&д))))
    return "(нет объекта)";
  VARIANT сам{};
  сам.vt = VT_I4;
  сам.lVal = CHILDID_SELF;
  BSTR имя = nullptr;
  const HRESULT h = д->get_accName(сам, &имя);
  д->Release();
  if (FAILED(h) || !имя) return "(нет имени)";
  const std::string т = win::узк(имя);
  SysFreeString(имя);
  return т;
}

// The control with the keyboard focus on the window's thread.
HWND фокус() {
  GUITHREADINFO сведения{};
  сведения.cbSize = sizeof сведения;
  GetGUIThreadInfo(GetWindowThreadProcessId(окноСейчас(), nullptr), &сведения);
  return сведения.hwndFocus;
}

// A key as the keyboard delivers it to the control with the focus.
void клавиша(HWND куда, WPARAM клавиша) {
  PostMessageW(куда, WM_KEYDOWN, клавиша, 1);
  PostMessageW(куда, WM_KEYUP, клавиша, 0xC0000001);
}

// Signed out: one window for two quick calls, the code prompt in its places,
// Tab, Esc and Enter, then the sign-in by Enter and the signed-in window.
TEST(Okno, VhodIUslugi) {
  if (win::переменная("DISPLAY").empty()) GTEST_SKIP() << "needs a display (Xvfb)";
  Пользователь п;
  podstavnoy::сбросить();
  const auto счёт =
      podstavnoy::управление("POST", "/account",
                             {{"services",
                               {{{"label", "Домашний интернет на даче"}},
                                {{"label", "Роутер"}, {"kind", "router"}, {"status", "BLOCKED"}}}},
                              {"name", "Анна"},
                              {"balance", 120.0},
                              {"next_amount", 199.0}});
  ASSERT_TRUE(счёт.is_object()) << "stand-in service not running";

  // Two requests from two tasks before any window exists: one window.
  {
    std::atomic<bool> старт{false};
    НитьТеста а(
        [&] {
          while (!старт) Sleep(0);
          показатьОкно();
        },
        [] {});
    НитьТеста б(
        [&] {
          while (!старт) Sleep(0);
          показатьОкно();
        },
        [] {});
    старт = true;
  }
  открыть();
  Sleep(1000);
  EXPECT_EQ(окон(), 1);
  // The system's DPI, when the run sets one (the 144 and 192 DPI runs of the
  // display's scenarios); the window is laid out at it where it fits
  // (проверитьОкно), and at 144 on the display's 1080 lines it does.
  if (const std::string dpi = win::переменная("ZELK_DPI"); !dpi.empty()) {
    EXPECT_EQ(GetDpiForWindow(окноСейчас()), std::stoul(dpi));
    if (dpi == "144") EXPECT_EQ(okno::DPI(ручкаОкна()), 144u);
  }

  EXPECT_EQ(прочитатьТекст(Шапка), "Вход не выполнен");
  EXPECT_EQ(прочитатьТекст(ПодписьПоля), "Код:");
  // Signed out, Enter outside the field presses «Войти».
  EXPECT_EQ(SendMessageW(окноСейчас(), DM_GETDEFID, 0, 0), MAKELRESULT(1002, DC_HASDEFID));
  EXPECT_EQ(подсказка(), "Возьмите код в боте @veradoravuvi, введите его сюда и нажмите «Войти».");
  проверитьОкно(false, false);
  EXPECT_EQ(обходTab(), (std::vector<int>{1006, 1002, 1003, 1004}));
  // The code field is named by the label before it, the sign-in button by its text.
  EXPECT_EQ(доступноеИмя(элемент(Код)), "Код:");
  EXPECT_EQ(доступноеИмя(элемент(Войти)), "Войти");
  EXPECT_TRUE(ждать([] { return фокус() == элемент(Код); }, 10));

  // Esc hides the window; a second show brings the same window back.
  const HWND окно = окноСейчас();
  клавиша(элемент(Код), VK_ESCAPE);
  EXPECT_TRUE(ждать([&] { return !IsWindowVisible(окно); }, 10));
  показатьОкно();
  EXPECT_TRUE(ждать([&] { return IsWindowVisible(окно) != FALSE; }, 10));
  EXPECT_EQ(окноСейчас(), окно);
  EXPECT_EQ(окон(), 1);

  // Enter in the code field: an empty code is asked for, a good one signs in.
  клавиша(элемент(Код), VK_RETURN);
  EXPECT_TRUE(ждать([] { return подсказка() == "Введите код из бота @veradoravuvi."; }, 10));
  текстОкна(Код, "  " + счёт["code"].get<std::string>() + " ");
  клавиша(элемент(Код), VK_RETURN);
  ASSERT_TRUE(ждать([] { return okno::Строки(элементОкна(Услуги)).size() == 2; }))
      << подсказка() << "\n"
      << хвостЖурнала(20);
  EXPECT_EQ(прочитатьТекст(Код), "");

  // Signed in: the services, the one usable chosen by itself, the account line.
  const std::int64_t первая = счёт["services"][0], вторая = счёт["services"][1];
  EXPECT_EQ(okno::Строки(элементОкна(Услуги)),
            (std::vector<std::string>{Ф("№%d · Домашний интернет на да… · компьютер", первая),
                                      Ф("№%d · Роутер · роутер", вторая)}));
  EXPECT_EQ(okno::Выделенная(элементОкна(Услуги)), 0);
  EXPECT_EQ(loadState().ActiveUsi, первая);
  EXPECT_EQ(прочитатьТекст(ПодписьПоля), "Услуга:");
  EXPECT_EQ(прочитатьТекст(Строка1), "Услуга: Домашний интернет на даче");
  EXPECT_EQ(прочитатьТекст(Строка2).rfind("Оплачена до ", 0), 0u);
  EXPECT_EQ(прочитатьТекст(Шапка).rfind("Анна · баланс 120 руб. · ", 0), 0u)
      << прочитатьТекст(Шапка);
  EXPECT_EQ(подсказка(), "Баланса не хватит на ближайшее списание: нужно ещё 79 руб. Нажмите "
                         "«Пополнить».");
  EXPECT_TRUE(ждать([] { return виден(Оплата); }, 10));
  проверитьОкно(true, true);
  EXPECT_EQ(обходTab(), (std::vector<int>{1011, 1005, 1001, 1007, 1008, 1009, 1003, 1004}));
  // Screen readers name the buttons by their texts. (The lists' names are
  // annotations that Wine's accessibility layer does not read.)
  for (const auto &[э, имя] : {std::pair{Связь, "Подключить"}, std::pair{Оплата, "Пополнить"},
                               std::pair{Добавить, "Добавить программу"}})
    EXPECT_EQ(доступноеИмя(элемент(э)), имя);
  // Signed in, Enter presses nothing: the connect button may say «Отключить».
  EXPECT_EQ(SendMessageW(окноСейчас(), DM_GETDEFID, 0, 0), 0);
  for (const Элемент э : {Связь, Войти, Подбор, Обновление})
    EXPECT_EQ(GetWindowLongW(элемент(э), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON) << э;

  // The blocked service by the keyboard's selection change: refused, the choice kept.
  okno::Выделить(элементОкна(Услуги), 1);
  PostMessageW(окноСейчас(), WM_COMMAND, MAKEWPARAM(1005, LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(элемент(Услуги)));
  EXPECT_TRUE(ждать(
      [] { return подсказка() == "Эта услуга не активна — подключиться по ней нельзя."; }, 10));
  EXPECT_EQ(loadState().ActiveUsi, первая);

  // Moved to a monitor of 200 %: fonts and places follow, no text is cut, and
  // where its work area is too low for that, the window is laid out smaller
  // (проверитьОкно); and back.
  const unsigned былDPI = okno::DPI(ручкаОкна());
  for (const unsigned dpi : {192u, былDPI}) {
    SCOPED_TRACE(dpi);
    RECT где{};
    GetWindowRect(окноСейчас(), &где);
    SendMessageW(окноСейчас(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&где));
    проверитьОкно(true, true, dpi);
  }
  EXPECT_EQ(okno::DPI(ручкаОкна()), былDPI);

  // The pay button asks for the link of the shortfall and opens it through rundll32.
  ВременныйКаталог записи;
  Переменная zapisi("ZELK_ZAPISI", записи.путь());
  SendMessageW(элемент(Оплата), BM_CLICK, 0, 0);
  EXPECT_TRUE(ждать([] {
    return подсказка() == "Оплата открыта в браузере. Деньги придут на баланс сами.";
  })) << подсказка();
  // The opener is started, not waited for.
  std::string открыто;
  EXPECT_TRUE(ждать([&] {
    открыто = прочестьФайл(записи.путь() + "\\rundll32.jsonl");
    return !открыто.empty();
  }));
  EXPECT_NE(открыто.find("url.dll,FileProtocolHandler"), std::string::npos) << открыто;
  // 79 roubles missing: the service is asked for its least payment, 100.
  EXPECT_NE(открыто.find("summa=100"), std::string::npos) << открыто;
}

// Connect and disconnect from the button with the stand-ins: the state line,
// the live line appearing with the tunnel up, and its row going when it goes down.
TEST(Okno, Svyaz) {
  if (win::переменная("DISPLAY").empty()) GTEST_SKIP() << "needs a display (Xvfb)";
  Пользователь п;
  ВременныйКаталог записи;
  Переменная zapisi("ZELK_ZAPISI", записи.путь());
  podstavnoy::сбросить();
  const auto счёт = podstavnoy::управление("POST", "/account", {{"services", 1}});
  ASSERT_TRUE(счёт.is_object()) << "stand-in service not running";
  ASSERT_TRUE(войтиПоКоду(счёт["code"]));
  // The helper is offered once per run, elevated through this very executable:
  // the offer is used up here, without a prompt.
  безОкнаПрав([] { (void)поднятьЧерезПомощника("C:\\nikogda\\zelk.conf"); });
  // Held back, it marks the consent as awaited, which the status would show.
  protsess::ждётСогласия = false;
  открыть();
  EXPECT_EQ(прочитатьТекст(Связь), "Подключить");
  EXPECT_EQ(подсказка(), "Нажмите «Подключить», чтобы поднять защищённое соединение.");
  EXPECT_FALSE(виден(Живая));

  SendMessageW(элемент(Связь), BM_CLICK, 0, 0);
  ASSERT_TRUE(ждать([] { return прочитатьТекст(Связь) == "Отключить"; }, 90)) << хвостЖурнала(30);
  // The button follows the tunnel; the state and hint lines follow when the action's redraw comes.
  EXPECT_TRUE(ждать([] { return прочитатьТекст(Состояние).rfind("Защищено", 0) == 0; }, 15))
      << прочитатьТекст(Состояние);
  EXPECT_TRUE(ждать(
      [] {
        return подсказка() ==
               "Связь идёт через наш вход. Окно можно закрыть — программа останется у часов.";
      },
      15))
      << подсказка();
  // Within a pass or two of the live line (every 2 s): the server's answer and its word.
  ASSERT_TRUE(ждать([] { return виден(Живая); }, 15));
  const std::string живая = прочитатьТекст(Живая);
  EXPECT_NE(живая.find("отклик "), std::string::npos) << живая;
  EXPECT_NE(живая.find(" мс · качество: "), std::string::npos) << живая;
  проверитьОкно(true, true);

  // A server slow to answer for three passes in a row: the advice once, with
  // the pick button beside the connect button. The stand-in answers slowly
  // while the tunnel goes through the entry it is on now.
  EXPECT_FALSE(виден(Подбор));
  const std::string номер = std::to_string(счёт["services"][0].get<std::int64_t>());
  const auto входСейчас = [&] {
    return podstavnoy::управление("GET", "/account/" + счёт["account"].dump())["entries"][номер];
  };
  const podstavnoy::json прежний = входСейчас();
  podstavnoy::управление("POST", "/settings", {{"health_delay", {{прежний.dump(), 0.4}}}});
  EXPECT_TRUE(ждать(
      [] {
        return подсказка() ==
               "Связь медленная. Нажмите «Подобрать вход» — программа сама найдёт быстрее.";
      },
      30))
      << прочитатьТекст(Живая);
  EXPECT_TRUE(ждать([] { return виден(Подбор); }, 10));
  {
    // The word is the one for the figure shown: over 300 ms at the stand-in's
    // delay, "среднее" or, on a loaded machine, "медленное".
    const std::string строка = прочитатьТекст(Живая);
    const auto отклик = строка.find("отклик ");
    const auto качество = строка.find("качество: ");
    ASSERT_TRUE(отклик != std::string::npos && качество != std::string::npos) << строка;
    const long long мс =
        std::strtoll(строка.c_str() + отклик + std::strlen("отклик "), nullptr, 10);
    const std::string слово = строка.substr(качество + std::strlen("качество: "));
    EXPECT_GE(мс, 300) << строка;
    EXPECT_EQ(слово, kachestvo::Оценка(мс, 0)) << строка;
  }
  проверитьОкно(true, true);
  // The pick button hides itself; the pick measures this entry slow and the
  // next one fast, keeps the next one and says so on the hint line.
  SendMessageW(элемент(Подбор), BM_CLICK, 0, 0);
  EXPECT_TRUE(ждать([] { return !виден(Подбор); }, 10));
  EXPECT_TRUE(ждать([] { return подсказка().rfind("Готово: было ", 0) == 0; }, 120))
      << подсказка() << хвостЖурнала(30);
  EXPECT_NE(входСейчас(), прежний);
  EXPECT_TRUE(ждать(
      [] { return прочитатьТекст(Живая).find("качество: отличное") != std::string::npos; }, 10));
  проверитьОкно(true, true);

  RECT с{};
  GetClientRect(окноСейчас(), &с);
  const int высотаСЖивой = с.bottom;

  // The button again: down, and the watchdog told to leave it down.
  SendMessageW(элемент(Связь), BM_CLICK, 0, 0);
  ASSERT_TRUE(ждать([] { return прочитатьТекст(Связь) == "Подключить"; }, 60)) << хвостЖурнала(30);
  EXPECT_FALSE(туннельРаботает());
  EXPECT_TRUE(ждать([] { return прочитатьТекст(Состояние) == "Не подключено"; }, 15))
      << прочитатьТекст(Состояние);
  EXPECT_FALSE(loadState().ХочетБытьПодключённым());
  // The live row goes, and the window is one row shorter.
  EXPECT_TRUE(ждать([] { return !виден(Живая) && прочитатьТекст(Живая).empty(); }, 10));
  EXPECT_TRUE(ждать(
      [&] {
        GetClientRect(окноСейчас(), &с);
        return с.bottom == высотаСЖивой - okno::Мера(24, okno::DPI(ручкаОкна()));
      },
      10))
      << с.bottom << " " << высотаСЖивой;
  проверитьОкно(true, true);

  // No service chosen: the button asks for one and leaves the tunnel alone.
  State s = loadState();
  s.ActiveUsi = 0;
  ASSERT_TRUE(saveState(s));
  вФонеЗадача("окно", связьИзОкна);
  EXPECT_TRUE(ждать([] { return подсказка() == "Сначала выберите услугу в списке."; }, 10));
  EXPECT_FALSE(туннельРаботает());
}

} // namespace

TEST(Okno, Obnovlenie) {
  if (win::переменная("DISPLAY").empty()) GTEST_SKIP() << "needs a display (Xvfb)";
  Пользователь п;
  podstavnoy::сбросить();
  открыть();
  const auto нажать = [] { SendMessageW(элемент(Обновление), BM_CLICK, 0, 0); };
  const auto ждатьПодсказку = [](const std::string &текст) {
    return ждать([&] { return подсказка() == текст; }, 30);
  };
  // Nothing newer, the same version written otherwise, an older one, an
  // incomplete newer one: what the button says; nothing is installed.
  const struct {
    podstavnoy::json оффер;
    std::string подсказка;
  } случаи[] = {
      {{{"version", "7.4"}, {"files", podstavnoy::json::object()}},
       "У вас последняя версия (7.4)."},
      {{{"version", "7.5"}, {"files", {{"zelk.exe", {{"text", "x"}}}}}},
       "Обновление неполное: сервер не назвал zelk-tray.exe. Ставить не буду."},
      {{{"version", "7.3.9"}, {"files", podstavnoy::json::object()}},
       "У вас последняя версия (7.4)."},
      {{{"version", "7.5-beta"}, {"files", podstavnoy::json::object()}},
       "Сервер назвал непонятную версию «7.5-beta». Ставить не буду."},
  };
  for (const auto &с : случаи) {
    podstavnoy::управление("POST", "/offer", с.оффер);
    нажать();
    EXPECT_TRUE(ждатьПодсказку(с.подсказка)) << подсказка();
  }
  // The service out of reach.
  podstavnoy::сбой("all", "down");
  нажать();
  EXPECT_TRUE(ждать([] { return подсказка().rfind("Проверить не вышло: ", 0) == 0; }, 60))
      << подсказка();
  podstavnoy::сбой("all", "up");
  podstavnoy::сбросить();
}

namespace {

// The message box of this process titled "ZELK", or none.
HWND окноСообщения() {
  struct Поиск {
    HWND найдено = nullptr;
  } поиск;
  EnumWindows(
      [](HWND h, LPARAM l) -> BOOL {
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        wchar_t класс[64] = {}, заголовок[64] = {};
        GetClassNameW(h, класс, 64);
        GetWindowTextW(h, заголовок, 64);
        if (pid == GetCurrentProcessId() && std::wstring(класс) == L"#32770" &&
            std::wstring(заголовок) == L"ZELK" && IsWindowVisible(h)) {
          reinterpret_cast<Поиск *>(l)->найдено = h;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&поиск));
  return поиск.найдено;
}

// The report button: the report in a box; once it is closed, the hint.
TEST(Okno, Otchet) {
  if (win::переменная("DISPLAY").empty()) GTEST_SKIP() << "needs a display (Xvfb)";
  Пользователь п;
  podstavnoy::сбросить();
  открыть();
  const std::string было = подсказка();
  SendMessageW(элемент(Отчёт), BM_CLICK, 0, 0);
  HWND окно = nullptr;
  ASSERT_TRUE(ждать([&] { return (окно = окноСообщения()) != nullptr; }, 60)) << хвостЖурнала(20);
  // The box's text is its static control (id 0xFFFF).
  wchar_t текст[8192] = {};
  GetDlgItemTextW(окно, 0xFFFF, текст, 8192);
  const std::string показано = win::узк(текст);
  EXPECT_EQ(показано.rfind("Отчёт ZELK для поддержки · ", 0), 0u) << показано;
  EXPECT_NE(показано.find("\nКлюч этого компьютера: ещё не создан\n"), std::string::npos)
      << показано;
  EXPECT_NE(показано.find("\nСеть компьютера:\n"), std::string::npos) << показано;
  // The hint waits for the box.
  EXPECT_EQ(подсказка(), было);
  PostMessageW(окно, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(ждать([] { return подсказка() == "Отчёт показан — перешлите его в поддержку."; }, 10))
      << подсказка();
  EXPECT_TRUE(ждать([] { return окноСообщения() == nullptr; }, 10));
}

} // namespace

namespace {

// Minimised, the window is out of sight for its refresher and the live line;
// "Открыть ZELK" and a second start (both показатьОкно) bring it back in
// front, also when it was closed while minimised; the system's own restore
// (the taskbar) refreshes the state line and takes the size asked for meanwhile.
TEST(Okno, Svernuto) {
  if (win::переменная("DISPLAY").empty()) GTEST_SKIP() << "needs a display (Xvfb)";
  Пользователь п;
  podstavnoy::сбросить();
  const auto счёт = podstavnoy::управление("POST", "/account", {{"services", 1}});
  ASSERT_TRUE(счёт.is_object()) << "stand-in service not running";
  ASSERT_TRUE(войтиПоКоду(счёт["code"]));
  открыть();
  const HWND окно = окноСейчас();
  const okno::Ручка р = ручкаОкна();
  const auto м = [&](int v) { return okno::Мера(v, okno::DPI(р)); };
  const auto свернуть = [&] { PostMessageW(окно, WM_SYSCOMMAND, SC_MINIMIZE, 0); };
  const struct {
    const char *что;
    std::function<void()> убрать, вернуть;
    bool показом; // through показатьОкно: in front, fully refreshed
  } пути[] = {
      {"свёрнуто, «Открыть ZELK»", свернуть, показатьОкно, true},
      {"свёрнуто и закрыто, второй запуск",
       [&] {
         свернуть();
         PostMessageW(окно, WM_CLOSE, 0, 0);
       },
       показатьОкно, true},
      {"свёрнуто, панель задач", свернуть, [&] { ShowWindow(окно, SW_RESTORE); }, false},
  };
  for (const auto &путь : пути) {
    SCOPED_TRACE(путь.что);
    ASSERT_TRUE(okno::Видно(р));
    путь.убрать();
    ASSERT_TRUE(ждать([&] { return IsIconic(окно) != FALSE; }, 10));
    EXPECT_FALSE(okno::Видно(р));
    EXPECT_TRUE(okno::Свёрнуто(р));
    // What a refresh would put right, and a size asked for while minimised.
    текстОкна(Состояние, "устарело");
    const int высота = м(300);
    okno::РазмерКлиента(р, м(ширинаОкна), высота);

    путь.вернуть();
    ASSERT_TRUE(
        ждать([&] { return !IsIconic(окно) && IsWindowVisible(окно) && okno::Видно(р); }, 10));
    EXPECT_FALSE(okno::Свёрнуто(р));
    EXPECT_TRUE(ждать([] { return прочитатьТекст(Состояние) == "Не подключено"; }, 30))
        << прочитатьТекст(Состояние);
    if (путь.показом) {
      EXPECT_EQ(GetForegroundWindow(), окно);
      проверитьОкно(true, виден(Оплата));
    } else {
      RECT клиент{};
      GetClientRect(окно, &клиент);
      EXPECT_EQ(клиент.bottom, высота);
      EXPECT_EQ(клиент.right, м(ширинаОкна));
    }
  }
}

// A window of the test's own, to see which commands a key gives: each is
// recorded on the window's thread as it is dispatched.
struct ОкноВвода {
  std::mutex замок;
  std::vector<int> нажато;
  std::atomic<okno::Ручка> р{0};
  НитьТеста нить{[this] { построить(); }, [this] { okno::Уничтожить(р); }};

  void построить() {
    using okno::Вид;
    okno::Описание о;
    о.класс = "ZelkOknoVvod";
    о.заголовок = "Ввод";
    о.ширина = 300;
    о.высота = 200;
    о.элементы = {
        {Вид::Список, 5, "", 10, 10, 280, 60},
        {Вид::Поле, 6, "", 10, 80, 280, 26},
        {Вид::Кнопка, 7, "Войти", 10, 120, 130, 30},
        {Вид::Кнопка, 8, "Отключить", 150, 120, 130, 30},
        {Вид::Кнопка, 9, "Скрыта", 10, 160, 130, 30, false, false},
    };
    // Presses only: the focus moving gives the lists' and the field's own notifications.
    о.команда = [this](int ид, int код) {
      if (код != BN_CLICKED) return;
      std::lock_guard з(замок);
      нажато.push_back(ид);
    };
    о.полеВвода = 6;
    о.ввод = [this] {
      std::lock_guard з(замок);
      нажато.push_back(-6);
    };
    const okno::Ручка окно = okno::Создать(о);
    okno::Показать(окно);
    р = окно;
    okno::Цикл(окно);
  }

  // The commands an Enter on the control with this id gives.
  std::vector<int> ввод(int ид) {
    const HWND окно = reinterpret_cast<HWND>(р.load());
    {
      std::lock_guard з(замок);
      нажато.clear();
    }
    const HWND куда = GetDlgItem(окно, ид);
    okno::Фокус(р, reinterpret_cast<okno::Ручка>(куда));
    клавиша(куда, VK_RETURN);
    // Posted after the key, so dispatched after whatever it gave.
    PostMessageW(окно, WM_COMMAND, MAKEWPARAM(99, 0), 0);
    EXPECT_TRUE(ждать(
        [&] {
          std::lock_guard з(замок);
          return !нажато.empty() && нажато.back() == 99;
        },
        10));
    std::lock_guard з(замок);
    return {нажато.begin(), нажато.end() - (нажато.empty() ? 0 : 1)};
  }
};

// Enter presses the default button wherever the focus is, the field's own
// action in the field, and nothing at all without a usable default button:
// never the button that happens to have the focus.
TEST(Okno, Vvod) {
  if (win::переменная("DISPLAY").empty()) GTEST_SKIP() << "needs a display (Xvfb)";
  ОкноВвода о;
  ASSERT_TRUE(ждать([&] { return о.р.load() != 0; }, 10));
  const HWND окно = reinterpret_cast<HWND>(о.р.load());
  const struct {
    const char *что;
    int поУмолчанию, где;
    bool выключена;
    std::vector<int> ждём;
  } случаи[] = {
      {"без кнопки, в списке", 0, 5, false, {}},
      {"без кнопки, на «Отключить»", 0, 8, false, {}},
      {"без кнопки, в поле", 0, 6, false, {-6}},
      {"«Войти», в списке", 7, 5, false, {7}},
      {"«Войти», на «Отключить»", 7, 8, false, {7}},
      {"«Войти», в поле", 7, 6, false, {-6}},
      {"скрытая кнопка", 9, 5, false, {}},
      {"выключенная кнопка", 7, 5, true, {}},
  };
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.что);
    okno::КнопкаПоУмолчанию(о.р, с.поУмолчанию);
    EnableWindow(GetDlgItem(окно, 7), !с.выключена);
    EXPECT_EQ(о.ввод(с.где), с.ждём);
  }
}

} // namespace
