// The periodic works of a process on one waiting thread. Each pass runs on a
// worker thread of its own, so a long pass of one work never delays another's;
// a worker that has finished waits a while for the next due pass and ends when
// none comes. A process whose works come every few seconds so keeps the
// waiting thread and one worker, not a thread per work (an idle thread costs
// about a megabyte under Wine) nor a new thread per pass (some 10 ms of CPU
// under Wine each).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace raspisanie {

// Milliseconds of the program's clock.
using Мс = std::int64_t;

// When a work's next pass is due: a period after the end of the last pass (a
// long pass leaves the whole period after it), or sooner after a wake (resume
// from sleep, a network change), once the network has had time to come back.
// Several wakes close together give one early pass, due after the last of
// them; a wake during a pass keeps its early pass.
class Сроки {
public:
  Сроки(Мс первый, Мс период, Мс отсрочка)
      : период_(период), отсрочка_(отсрочка), обычный_(первый) {}

  void Разбудить(Мс сейчас) { ранний_ = сейчас + отсрочка_; }
  Мс Срок() const;
  // A pass starts now: it serves the wakes due by now.
  void ПроходНачат(Мс сейчас);
  // The pass has ended now: the next regular one is a period away.
  void ПроходЗакончен(Мс сейчас) { обычный_ = сейчас + период_; }

private:
  Мс период_, отсрочка_, обычный_;
  std::optional<Мс> ранний_;
};

// How the works see time and threads: the program's clock and system threads
// in the product, the tests' own there.
struct Среда {
  std::function<Мс()> сейчас;
  // How long a wait of this much program time lasts in real time.
  std::function<std::chrono::nanoseconds(Мс)> реально;
  // Runs fn on a thread of its own; false when none started.
  std::function<bool(std::function<void()>)> запустить;
  // How long, in real time, a worker with no pass waits for one before it ends.
  std::chrono::nanoseconds простой = std::chrono::minutes(1);
};

struct Работа {
  std::string метка;
  Мс первый = 0;   // from its addition to its first pass
  Мс период = 0;   // from the end of a pass to the next
  Мс отсрочка = 0; // from a wake to its early pass
  // Must not throw: the product runs each pass under its crash guard.
  std::function<void()> проход;
};

class Расписание {
public:
  explicit Расписание(Среда среда) : среда_(std::move(среда)) {}

  // From any thread, before or while Работать runs.
  void Добавить(Работа работа);
  // The work's early pass; false for a work nobody added.
  bool Разбудить(std::string_view метка);
  // Waits on the calling thread and starts each due pass, until Остановить.
  void Работать();
  // Ends Работать once the passes running have ended and the workers gone.
  void Остановить();

private:
  struct Запись {
    Работа работа;
    Сроки сроки;
    bool идёт = false;
  };
  void закончен(std::size_t номер);
  void работать(std::size_t номер);

  Среда среда_;
  std::mutex м_;
  std::condition_variable cv_;
  std::vector<Запись> записи_;
  // A worker waiting for a pass, and the pass handed to it (by record).
  struct Свободный {
    std::condition_variable cv;
    std::optional<std::size_t> номер;
  };
  // The last to become idle is handed the next pass, so that the others
  // really stay idle and end.
  std::vector<Свободный *> свободные_;
  int идут_ = 0;
  int рабочих_ = 0;
  bool стоп_ = false;
};

} // namespace raspisanie
