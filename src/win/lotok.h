// The icon in the notification area with its menu, over Shell_NotifyIconW.
// One per process. Запустить runs the icon's window on the calling thread;
// everything else may be called from any task: a change is recorded at once
// and pushed to the window thread, which applies it to the live menu.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "osnova/oshibka.h"

namespace lotok {

// A menu entry. An empty one (and one of an earlier run) does nothing.
class Пункт {
public:
  Пункт() = default;
  explicit operator bool() const { return ид_ != 0; }
  int Ид() const { return ид_; }

  void ЗадатьЗаголовок(const std::string &заголовок) const;
  void Отключить() const;
  void Включить() const;
  void Отметить() const;
  void СнятьОтметку() const;
  bool Отмечен() const;
  bool Отключён() const;
  std::string Заголовок() const;
  // Adds an entry to this entry's submenu (made on the first one).
  Пункт ДобавитьПодпункт(const std::string &заголовок, const std::string &подсказка) const;
  // The click queue: waits for the next click on this entry, one per click;
  // false once the tray has ended.
  bool ЖдатьНажатия() const;

private:
  friend struct Доступ;
  Пункт(int ид, std::uint64_t запуск) : ид_(ид), запуск_(запуск) {}
  int ид_ = 0;
  std::uint64_t запуск_ = 0;
};

// Runs the tray on the calling thread until Выйти: makes the hidden window and
// the icon, starts готов in a task of its own, and on the way out calls выход.
osnova::Готово Запустить(std::function<void()> готов, std::function<void()> выход);
// Removes the icon and ends Запустить; also before the window exists.
void Выйти();
// Removes the icon at once from a dying process, on any thread, without
// waiting for the module's lock (the fault may have left it held).
void УбратьЗначокПриСбое();

// The picture, from the bytes of an ICO file: the image that suits the
// small-icon size of the window's DPI, again whenever the DPI changes.
osnova::Готово ЗадатьЗначок(std::string байтыICO);
// The icon's tooltip; longer than the system keeps, it is cut with "…".
void ЗадатьПодсказку(const std::string &текст);

Пункт ДобавитьПункт(const std::string &заголовок, const std::string &подсказка);
Пункт ДобавитьФлажок(const std::string &заголовок, const std::string &подсказка, bool отмечен);
void ДобавитьРазделитель();

// What the live menu holds, read back from the system's menu in order
// (submenus follow their entry with уровень 1); tooltips are the recorded ones.
struct Запись {
  int уровень = 0;
  bool разделитель = false;
  std::string заголовок;
  std::string текстМеню; // as the system's menu holds it: "&" doubled
  std::string подсказка;
  bool отключён = false;
  bool отмечен = false;
  bool подменю = false;
  int ид = 0;
};
std::vector<Запись> Содержимое();

// The click queues of many entries, for one dispatcher that serves them all:
// takes the first click queued on an entry that свой accepts (called with the
// module's lock held: it must not call back into the module) and returns that
// entry; an empty one when there is none. Never waits.
Пункт ВзятьНажатиеИз(const std::function<bool(int ид)> &свой);
// Called after each click is queued, on the thread that queued it (the icon's
// window: it must return soon), outside the module's lock.
void ПослеНажатия(std::function<void()> fn);
// What the icon's window does when the computer resumes from sleep (called on
// the window's thread: it must return soon).
void ПриПробуждении(std::function<void()> fn);

// For the tests: the window (as a number), the tooltip as recorded (cut as
// the system gets it), the side in pixels of the image in use (0 with none), how many times the
// icon has been added to the notification area, and a click on an entry as the menu would deliver
// it.
std::uintptr_t Окно();
std::string Подсказка();
int СторонаЗначка();
int Добавлений();
void Нажать(int ид);

} // namespace lotok
