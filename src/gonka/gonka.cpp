#include "gonka.h"

#include <algorithm>

namespace gonka {

Гонка::Гонка(size_t кандидатов, Правила правила) : п_(правила), м_(кандидатов, Кандидат::Ждёт) {}

std::optional<size_t> Гонка::следующий() const {
  const auto it = std::find(м_.begin(), м_.end(), Кандидат::Ждёт);
  if (it == м_.end()) return std::nullopt;
  return static_cast<size_t>(it - м_.begin());
}

bool Гонка::естьВ(Кандидат с) const {
  return std::find(м_.begin(), м_.end(), с) != м_.end();
}

void Гонка::нуженНоситель() {
  нужен_ = true;
  последнийСтарт_.reset();
  вГонке_ = 0;
}

std::vector<size_t> Гонка::Начать(Мс сейчас) {
  std::vector<size_t> начать;
  // A request that changes nothing, stalled on every carrier: one more.
  if (!нужен_ && п_.застой > 0 && !ответПошёл_ && последнийНоситель_ && следующий() &&
      сейчас >= *последнийНоситель_ + п_.застой)
    нуженНоситель();
  if (!нужен_) return начать;
  while (const auto i = следующий()) {
    // The first of a race starts at once, so does one after a failure (no
    // connection is being set up then); the others wait their turn.
    const bool поОчереди = естьВ(Кандидат::Соединяется) && последнийСтарт_;
    if (поОчереди && сейчас < *последнийСтарт_ + (вГонке_ <= 1 ? п_.первыйШаг : п_.шаг)) break;
    м_[*i] = Кандидат::Соединяется;
    последнийСтарт_ = сейчас;
    ++вГонке_;
    начать.push_back(*i);
  }
  return начать;
}

bool Гонка::Соединилась(size_t i, Мс сейчас) {
  // A carrier whose kept-alive connection had died connects afresh: curl
  // retries only what the dead connection cannot have delivered.
  if (м_[i] == Кандидат::Несёт) return true;
  if (м_[i] != Кандидат::Соединяется) return false;
  if (!нужен_) {
    м_[i] = Кандидат::Ждёт;
    return false;
  }
  м_[i] = Кандидат::Несёт;
  нужен_ = false;
  if (!первыйНоситель_) первыйНоситель_ = сейчас;
  последнийНоситель_ = сейчас;
  for (size_t j = 0; j < м_.size(); ++j)
    if (м_[j] == Кандидат::Соединяется) {
      м_[j] = Кандидат::Ждёт;
      лишние_.push_back(j);
    }
  return true;
}

void Гонка::НеСоединилась(size_t i, Мс) {
  if (м_[i] != Кандидат::Соединяется) return;
  м_[i] = Кандидат::Выбыл;
  // The next one need not wait for its turn.
  if (нужен_) последнийСтарт_.reset();
}

void Гонка::Снова(size_t i, Мс сейчас) {
  if (м_[i] != Кандидат::Несёт) return;
  м_[i] = Кандидат::Соединяется;
  нуженНоситель();
  последнийСтарт_ = сейчас;
  вГонке_ = 1;
  // Other carriers (a stalled read sent on) keep their patience.
  if (естьВ(Кандидат::Несёт)) return;
  ответПошёл_ = false;
  первыйНоситель_.reset();
  последнийНоситель_.reset();
}

void Гонка::ОтветПошёл(size_t i) {
  if (м_[i] == Кандидат::Несёт) ответПошёл_ = true;
}

void Гонка::НеПринят(size_t i, Мс сейчас) {
  if (м_[i] != Кандидат::Несёт) return;
  м_[i] = Кандидат::Выбыл;
  // Another carrier may still answer; the stall rule moves on past it.
  if (!естьВ(Кандидат::Несёт)) {
    // An answer came: the patience starts again with the next carrier.
    ответПошёл_ = false;
    первыйНоситель_.reset();
    последнийНоситель_.reset();
    if (!нужен_) нуженНоситель();
  }
}

std::vector<size_t> Гонка::Лишние() {
  std::vector<size_t> л;
  л.swap(лишние_);
  return л;
}

std::optional<Мс> Гонка::Срок() const {
  std::optional<Мс> срок;
  const auto раньше = [&](Мс т) { срок = срок ? std::min(*срок, т) : т; };
  if (нужен_ && следующий())
    раньше(естьВ(Кандидат::Соединяется) && последнийСтарт_
               ? *последнийСтарт_ + (вГонке_ <= 1 ? п_.первыйШаг : п_.шаг)
               : 0);
  if (п_.застой > 0 && !ответПошёл_ && естьВ(Кандидат::Несёт)) {
    if (!нужен_ && следующий()) раньше(*последнийНоситель_ + п_.застой);
    раньше(*первыйНоситель_ + п_.терпение);
  }
  return срок;
}

bool Гонка::Сдаться(Мс сейчас) const {
  return п_.терпение > 0 && !ответПошёл_ && первыйНоситель_ && естьВ(Кандидат::Несёт) &&
         сейчас >= *первыйНоситель_ + п_.терпение;
}

bool Гонка::Кончилась() const {
  if (естьВ(Кандидат::Соединяется) || естьВ(Кандидат::Несёт)) return false;
  return !нужен_ || !следующий();
}

} // namespace gonka
