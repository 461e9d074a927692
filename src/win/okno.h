// A small fixed dialog-like window of labels, buttons, list boxes and one
// edit field, over user32/gdi32. The window lives on the thread that builds
// it, which then runs its message loop; the control operations below may be
// called from any task (the system hands them to the window's thread).
// Positions and sizes here are pixels; the caller scales them by Мера.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace okno {

// A window or a control, as a number; 0 for none.
using Ручка = std::uintptr_t;

enum class Вид { Надпись, Кнопка, Список, Поле };

struct ОписаниеЭлемента {
  Вид вид = Вид::Надпись;
  int ид = 0;
  std::string текст;
  int x = 0, y = 0, ш = 0, в = 0; // in 96-DPI units
  bool жирный = false;
  bool виден = true;
  // What a screen reader calls a list or a field (labels and buttons are
  // named by their own text).
  std::string имя;
};

// A monitor as the window sees it: its DPI, and the room its work area
// leaves for the client area once the window's frame is taken off, in pixels.
struct Экран {
  unsigned dpi = 96;
  int ширина = 0, высота = 0;
};

struct Описание {
  std::string класс, заголовок;
  int ширина = 0, высота = 0; // of the client area, 96-DPI units
  std::vector<ОписаниеЭлемента> элементы;
  int шрифт = 15, жирный = 22; // character heights, 96-DPI units
  // The calls below come on the window's thread and must not wait on anything
  // that another task may hold while it changes the window.
  // A control's notification: its id and the notification code.
  std::function<void(int ид, int код)> команда;
  // Enter in the edit field with this id (not dispatched further).
  int полеВвода = 0;
  std::function<void()> ввод;
  // The DPI to lay the window out at (fonts included) on the monitor it is
  // on; none: the monitor's own.
  std::function<unsigned(const Экран &экран)> dpiРаскладки;
  // The window's layout DPI changed (moved to another monitor, or the work
  // area changed); the fonts are already remade.
  std::function<void(unsigned dpi)> сменаDPI;
  // The window minimised, and back from minimised (by Показать or by the
  // system's own means: the taskbar, Alt+Tab).
  std::function<void()> свёрнуто, развёрнуто;
};

// 96-DPI units in pixels at a DPI (truncated); a DPI below 96 counts as 96.
int Мера(int значение, unsigned dpi);

// Builds the window, hidden and centred on the primary screen, with its
// controls; on the calling thread, which must then run Цикл. 0 on failure.
Ручка Создать(const Описание &описание);
// The message loop of the window's thread, until the window is destroyed.
// Tab moves between the controls, Esc hides the window, Enter presses the
// default button when there is one and nothing otherwise.
void Цикл(Ручка окно);
void Уничтожить(Ручка окно);

bool Есть(Ручка окно);
// Shown and not minimised: what a person can see of it.
bool Видно(Ручка окно);
bool Свёрнуто(Ручка окно);
// Shown (restored when minimised), in front and with the keyboard focus; or hidden.
void Показать(Ручка окно);
void Спрятать(Ручка окно);
// The DPI the window is laid out at (see Описание::dpiРаскладки).
unsigned DPI(Ручка окно);
// The control created from the i-th description.
Ручка Элемент(Ручка окно, int i);
// The client area resized (the position kept, unless that would put the
// window past its monitor's work area), and everything repainted.
void РазмерКлиента(Ручка окно, int ширина, int высота);
void Перерисовать(Ручка окно);
// The button that Enter presses; 0 for none.
void КнопкаПоУмолчанию(Ручка окно, int ид);

// Controls.
void ЗадатьТекст(Ручка э, const std::string &текст);
// At most 255 UTF-16 units.
std::string Текст(Ручка э);
void ПоказатьЭлемент(Ручка э, bool виден);
bool ВиденЭлемент(Ручка э);
void Переместить(Ручка э, int x, int y, int ш, int в);
void Включить(Ручка э, bool вкл);
bool Включён(Ручка э);
// How many lines the control's text takes in its font, wrapped at ширина pixels.
int СтрокТекста(Ручка э, int ширина);
// The keyboard focus, from any task.
void Фокус(Ручка окно, Ручка э);
// List boxes.
void Очистить(Ручка список);
void ДобавитьСтроку(Ручка список, const std::string &строка);
void Выделить(Ручка список, int i);
int Выделенная(Ручка список);
std::vector<std::string> Строки(Ручка список);

} // namespace okno
