// A job object for the programs of one run of an outside program, and the
// start-up attributes that make a program inside it.
#pragma once

#include <windows.h>

#include <vector>

#include "osnova/oshibka.h"
#include "win/ruchka.h"

namespace win {

// Its only handle is the owner's. When that closes (the run is over, or this
// process ends in any way: orderly, crashed or killed) the system ends every
// program still inside, so none outlives whoever waited for it. A program
// inside may start one outside it with CREATE_BREAKAWAY_FROM_JOB.
class Задание {
public:
  // Empty when the system gives no job; GetLastError says why.
  static Задание Новое();

  Задание() = default;
  explicit operator bool() const { return static_cast<bool>(ручка_); }
  HANDLE get() const { return ручка_.get(); }

  // The process joins the job, unless it is inside already.
  osnova::Готово Принять(HANDLE процесс);
  // Ends every program inside with the exit status код.
  void Завершить(UINT код);

private:
  explicit Задание(Ручка ручка) : ручка_(std::move(ручка)) {}
  Ручка ручка_;
};

// The extended start-up information of CreateProcessW: the child inherits
// only the handles named, and, given a job, is made inside it, so that no
// moment passes with it outside (a kill then would leave it behind).
class АтрибутыЗапуска {
public:
  АтрибутыЗапуска(std::vector<HANDLE> ручки, HANDLE задание);
  АтрибутыЗапуска(const АтрибутыЗапуска &) = delete;
  АтрибутыЗапуска &operator=(const АтрибутыЗапуска &) = delete;
  ~АтрибутыЗапуска();

  // Null when the system could not make the list: plain inheritance then.
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return список_; }
  // The job was taken into the list.
  bool сЗаданием() const { return сЗаданием_; }

private:
  std::vector<HANDLE> ручки_;
  HANDLE задание_;
  std::vector<char> память_;
  bool готов_ = false;
  bool сЗаданием_ = false;
  LPPROC_THREAD_ATTRIBUTE_LIST список_ = nullptr;
};

} // namespace win
