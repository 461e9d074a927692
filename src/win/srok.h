// A deadline for blocking reads, writes and flushes on a handle that has no
// time-out of its own (a pipe): once the time is up the I/O is cancelled.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "win/ruchka.h"

namespace win {

// Armed from construction until остановить() or the end of the scope. After
// the deadline it keeps cancelling every 100 ms: an operation that starts
// late must not wait for ever either.
class СрокВвода {
public:
  СрокВвода(HANDLE ручка, std::chrono::milliseconds предел);
  СрокВвода(const СрокВвода &) = delete;
  СрокВвода &operator=(const СрокВвода &) = delete;
  ~СрокВвода();

  void остановить();

private:
  HANDLE ручка_;
  Ручка поток_;
  std::mutex замок_;
  std::condition_variable остановлен_;
  bool стоп_ = false;
  std::thread работа_;
};

} // namespace win
