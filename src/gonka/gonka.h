// When a call starts a connection to the next base and when it gives up: the
// schedule of a race over the candidate bases, apart from the transport, so
// that it runs on any clock. Times are milliseconds since the call began.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace gonka {

using Мс = std::int64_t;

struct Правила {
  // How long a connection being set up has the field to itself before the
  // next candidate starts too: the first a longer head start (one set-up over a
  // slow link), each further one less (in a blocked network every one is dead).
  Мс первыйШаг = 250;
  Мс шаг = 100;
  // A request that changes nothing (GET, HEAD) with no answer begun this long
  // goes to the next candidate as well; with none begun this long after it was
  // first sent, the call gives up. Zero: never (a request sent only once).
  Мс застой = 0;
  Мс терпение = 0;
};

enum class Кандидат { Ждёт, Соединяется, Несёт, Выбыл };

class Гонка {
public:
  Гонка(size_t кандидатов, Правила правила);

  // The candidates to start connecting now, in order.
  std::vector<size_t> Начать(Мс сейчас);
  // Candidate i's connection is set up (connected, TLS, key checked): true
  // when it carries the request, false when it is to be closed unused.
  bool Соединилась(size_t i, Мс сейчас);
  // Candidate i's connection failed before it carried anything.
  void НеСоединилась(size_t i, Мс сейчас);
  // A carrier's kept-alive connection turned out dead and it connects afresh:
  // it races again, with the next candidates after their step.
  void Снова(size_t i, Мс сейчас);
  // A carrier has begun to answer: it has the time it needs.
  void ОтветПошёл(size_t i);
  // A carrier ended without an answer the call accepts, and the request may
  // go on to the next candidate.
  void НеПринят(size_t i, Мс сейчас);
  // Candidates still connecting that are not needed any more: to close now
  // (they may be started again later, from the start).
  std::vector<size_t> Лишние();
  // Time of the next decision that no transport event brings, if any (0: at
  // once).
  std::optional<Мс> Срок() const;
  // A request that changes nothing has waited its whole patience unanswered.
  bool Сдаться(Мс сейчас) const;
  // Nothing runs and nothing is left to start.
  bool Кончилась() const;
  Кандидат Состояние(size_t i) const { return м_[i]; }

private:
  std::optional<size_t> следующий() const;
  bool естьВ(Кандидат с) const;
  void нуженНоситель();

  Правила п_;
  std::vector<Кандидат> м_;
  std::vector<size_t> лишние_;
  bool нужен_ = true; // a carrier is wanted: connections are being raced
  std::optional<Мс> последнийСтарт_;
  size_t вГонке_ = 0; // starts in the current race
  std::optional<Мс> первыйНоситель_, последнийНоситель_;
  bool ответПошёл_ = false;
};

} // namespace gonka
