#include "raspisanie/raspisanie.h"

#include <algorithm>

namespace raspisanie {

Мс Сроки::Срок() const {
  return ранний_ ? std::min(*ранний_, обычный_) : обычный_;
}

void Сроки::ПроходНачат(Мс сейчас) {
  if (ранний_ && *ранний_ <= сейчас) ранний_.reset();
}

void Расписание::Добавить(Работа работа) {
  {
    std::lock_guard з(м_);
    const Мс первый = среда_.сейчас() + работа.первый;
    Сроки сроки(первый, работа.период, работа.отсрочка);
    записи_.push_back({std::move(работа), сроки});
  }
  cv_.notify_all();
}

bool Расписание::Разбудить(std::string_view метка) {
  bool есть = false;
  {
    std::lock_guard замок(м_);
    const Мс сейчас = среда_.сейчас();
    for (Запись &з : записи_)
      if (з.работа.метка == метка) {
        з.сроки.Разбудить(сейчас);
        есть = true;
      }
  }
  cv_.notify_all();
  return есть;
}

void Расписание::закончен(std::size_t номер) {
  // Notified under the lock: once Работать sees the last pass end it may
  // return and its owner destroy the schedule.
  std::lock_guard замок(м_);
  Запись &з = записи_[номер];
  з.сроки.ПроходЗакончен(среда_.сейчас());
  з.идёт = false;
  --идут_;
  cv_.notify_all();
}

// A worker: the pass it was started for, then each pass handed to it, until
// none comes for a while.
void Расписание::работать(std::size_t номер) {
  for (;;) {
    {
      // Ended however the pass ends, or the work would never run again.
      struct Конец {
        Расписание *р;
        std::size_t номер;
        ~Конец() { р->закончен(номер); }
      } конец{this, номер};
      std::function<void()> проход;
      {
        std::lock_guard замок(м_);
        проход = записи_[номер].работа.проход;
      }
      проход();
    }
    std::unique_lock з(м_);
    Свободный я;
    свободные_.push_back(&я);
    я.cv.wait_for(з, среда_.простой, [&] { return я.номер || стоп_; });
    if (я.номер) {
      // Whoever handed it has taken this worker off the idle ones.
      номер = *я.номер;
      continue;
    }
    std::erase(свободные_, &я);
    --рабочих_;
    cv_.notify_all();
    return;
  }
}

void Расписание::Работать() {
  std::unique_lock з(м_);
  for (;;) {
    if (стоп_) {
      for (Свободный *с : свободные_) с->cv.notify_one();
      cv_.wait(з, [&] { return идут_ == 0 && рабочих_ == 0; });
      стоп_ = false;
      return;
    }
    // Indices, not references: a work added while a worker starts moves the records.
    for (std::size_t i = 0; i < записи_.size(); ++i) {
      const Мс сейчас = среда_.сейчас();
      if (записи_[i].идёт || записи_[i].сроки.Срок() > сейчас) continue;
      записи_[i].сроки.ПроходНачат(сейчас);
      записи_[i].идёт = true;
      ++идут_;
      if (!свободные_.empty()) {
        Свободный *с = свободные_.back();
        свободные_.pop_back();
        с->номер = i;
        с->cv.notify_one();
        continue;
      }
      ++рабочих_;
      з.unlock();
      const bool пущен = среда_.запустить([this, i] { работать(i); });
      з.lock();
      // No thread for it now: the work tries again a period later.
      if (!пущен) {
        --рабочих_;
        записи_[i].сроки.ПроходЗакончен(среда_.сейчас());
        записи_[i].идёт = false;
        --идут_;
      }
    }
    // After the starts: a refused one has a new due time.
    std::optional<Мс> ближайший;
    for (const Запись &запись : записи_)
      if (!запись.идёт && (!ближайший || запись.сроки.Срок() < *ближайший))
        ближайший = запись.сроки.Срок();
    if (ближайший)
      cv_.wait_for(з, среда_.реально(std::max<Мс>(*ближайший - среда_.сейчас(), 0)));
    else
      cv_.wait(з);
  }
}

void Расписание::Остановить() {
  std::lock_guard з(м_);
  стоп_ = true;
  cv_.notify_all();
  for (Свободный *с : свободные_) с->cv.notify_one();
}

} // namespace raspisanie
