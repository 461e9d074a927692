/*
 * A worker thread sleeps until the deadline or the stop flag, whichever is first, and past the
 * deadline cancels the I/O again and again until stopped.
 */
#include "win/srok.h"

namespace win {

// Must be built on the thread that does the I/O: GetCurrentThread is a pseudo-handle that would
// mean the worker if used there.
СрокВвода::СрокВвода(HANDLE ручка, std::chrono::milliseconds предел) : ручка_(ручка) {
  // Synchronous I/O of this thread is cancelled through a handle to it.
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), поток_.куда(), 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  const auto срок = std::chrono::steady_clock::now() + предел;
  работа_ = std::thread([this, срок] {
    std::unique_lock з(замок_);
    if (остановлен_.wait_until(з, срок, [this] { return стоп_; })) return;
    do {
      CancelIoEx(ручка_, nullptr);
      if (поток_) CancelSynchronousIo(поток_.get());
    } while (!остановлен_.wait_for(з, std::chrono::milliseconds(100), [this] { return стоп_; }));
  });
}

СрокВвода::~СрокВвода() {
  остановить();
}

void СрокВвода::остановить() {
  {
    std::lock_guard з(замок_);
    стоп_ = true;
  }
  остановлен_.notify_all();
  if (работа_.joinable()) работа_.join();
}

} // namespace win
