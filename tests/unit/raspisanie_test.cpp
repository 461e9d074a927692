#include "raspisanie/raspisanie.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using raspisanie::Мс;

TEST(Сроки, ПериодОтКонцаИРанниеПроходы) {
  // Period 180, early pass 30 after a wake; times in seconds for reading.
  // Each step: a wake (w) or a pass (p) from, to; then the due time.
  raspisanie::Сроки р(180, 180, 30);
  EXPECT_EQ(р.Срок(), 180);
  const struct {
    const char *что;
    char вид;
    std::int64_t с, по;
    std::int64_t срок;
  } шаги[] = {
      {"a quick pass: the period from its end", 'p', 180, 181, 361},
      {"a long repair: the period from its end, not from its start", 'p', 361, 400, 580},
      {"a wake: a pass 30 later", 'w', 500, 0, 530},
      {"a second wake soon after: one pass, after the last wake", 'w', 510, 0, 540},
      {"the early pass, then the period from its end", 'p', 540, 550, 730},
      {"a wake just before a regular pass", 'w', 710, 0, 730},
      {"the regular pass: the early one still follows", 'p', 730, 735, 740},
      {"the early pass", 'p', 740, 742, 922},
      {"the regular pass", 'p', 922, 922, 1102},
      {"a wake", 'w', 1000, 0, 1030},
      {"a long early pass: the period from its end", 'p', 1030, 1085, 1265},
  };
  for (const auto &ш : шаги) {
    if (ш.вид == 'w') {
      р.Разбудить(ш.с);
    } else {
      р.ПроходНачат(ш.с);
      р.ПроходЗакончен(ш.по);
    }
    EXPECT_EQ(р.Срок(), ш.срок) << ш.что;
  }
  // A wake during a pass that ends after the wake's due time.
  raspisanie::Сроки д(180, 180, 30);
  д.ПроходНачат(180);
  д.Разбудить(185);
  д.ПроходЗакончен(300);
  EXPECT_EQ(д.Срок(), 215) << "the network changed mid-pass: one more pass at once";
}

TEST(Сроки, ПервыйПроходНеЖдётПериода) {
  raspisanie::Сроки с(0, 5000, 0);
  EXPECT_EQ(с.Срок(), 0) << "the first pass at once";
  с.ПроходНачат(0);
  с.ПроходЗакончен(40);
  EXPECT_EQ(с.Срок(), 5040);
}

namespace {

// Real time in milliseconds, passes on threads of their own: the schedule as
// the product runs it, with times a hundred times shorter.
Мс сейчас() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

raspisanie::Среда настоящая() {
  return {.сейчас = сейчас,
          .реально = [](Мс м) { return std::chrono::nanoseconds(std::chrono::milliseconds(м)); },
          .запустить =
              [](std::function<void()> fn) {
                std::thread(std::move(fn)).detach();
                return true;
              }};
}

// When each pass of a work started and ended.
struct Журнал {
  std::mutex м;
  std::vector<std::pair<Мс, Мс>> проходы;
  std::atomic<int> сейчасИдут{0};
  std::atomic<int> большеОдного{0};

  std::function<void()> проход(std::chrono::milliseconds длится) {
    return [this, длится] {
      if (++сейчасИдут > 1) ++большеОдного;
      const Мс начало = сейчас();
      std::this_thread::sleep_for(длится);
      --сейчасИдут;
      std::lock_guard з(м);
      проходы.push_back({начало, сейчас()});
    };
  }
  std::size_t сколько() {
    std::lock_guard з(м);
    return проходы.size();
  }
};

// Runs the schedule on a thread for the test's body, then stops it and waits.
struct Ход {
  raspisanie::Расписание &р;
  std::thread нить;
  explicit Ход(raspisanie::Расписание &р) : р(р), нить([&р] { р.Работать(); }) {}
  ~Ход() {
    р.Остановить();
    нить.join();
  }
};

bool дождаться(const std::function<bool()> &условие, std::chrono::milliseconds срок) {
  const auto конец = std::chrono::steady_clock::now() + срок;
  while (!условие()) {
    if (std::chrono::steady_clock::now() > конец) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

} // namespace

TEST(Расписание, ДолгийПроходНеЗадерживаетДругих) {
  raspisanie::Расписание р(настоящая());
  Журнал долгий, частый;
  р.Добавить({.метка = "долгий", .период = 10'000, .проход = долгий.проход(600ms)});
  р.Добавить({.метка = "частый", .период = 20, .проход = частый.проход(1ms)});
  {
    Ход ход(р);
    ASSERT_TRUE(дождаться([&] { return долгий.сколько() == 1; }, 5s));
  }
  // 600 ms of the long pass hold at most one thread of the other's.
  EXPECT_GE(частый.сколько(), 5u) << "the frequent work waited for the long pass";
}

TEST(Расписание, ПериодОтКонцаПроходаИБезНаложений) {
  raspisanie::Расписание р(настоящая());
  Журнал ж;
  р.Добавить({.метка = "работа", .период = 40, .проход = ж.проход(60ms)});
  {
    Ход ход(р);
    ASSERT_TRUE(дождаться([&] { return ж.сколько() >= 4; }, 5s));
  }
  std::lock_guard з(ж.м);
  for (std::size_t i = 1; i < ж.проходы.size(); ++i)
    EXPECT_GE(ж.проходы[i].first - ж.проходы[i - 1].second, 40)
        << "pass " << i << " started before the period after the previous pass's end";
  EXPECT_EQ(ж.большеОдного.load(), 0) << "two passes of one work ran at once";
}

TEST(Расписание, ПробуждениеДаётРаннийПроход) {
  raspisanie::Расписание р(настоящая());
  Журнал ж;
  р.Добавить({.метка = "присмотр",
              .первый = 60'000,
              .период = 60'000,
              .отсрочка = 50,
              .проход = ж.проход(1ms)});
  Ход ход(р);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(ж.сколько(), 0u);
  const Мс разбужен = сейчас();
  EXPECT_TRUE(р.Разбудить("присмотр"));
  EXPECT_FALSE(р.Разбудить("нет такой"));
  ASSERT_TRUE(дождаться([&] { return ж.сколько() == 1; }, 5s)) << "no early pass after a wake";
  std::lock_guard з(ж.м);
  EXPECT_GE(ж.проходы[0].first - разбужен, 50) << "the early pass came before its delay";
}

TEST(Расписание, РаботаДобавленнаяНаХоду) {
  raspisanie::Расписание р(настоящая());
  Журнал ж;
  Ход ход(р);
  std::this_thread::sleep_for(50ms); // the loop waits with nothing to do
  р.Добавить({.метка = "поздняя", .период = 10'000, .проход = ж.проход(1ms)});
  EXPECT_TRUE(дождаться([&] { return ж.сколько() == 1; }, 5s));
}

TEST(Расписание, ПотокНеЗапустилсяРаботаЖивёт) {
  std::atomic<int> попыток{0};
  raspisanie::Среда среда = настоящая();
  auto запустить = среда.запустить;
  // The first two threads are refused, as a system out of resources would.
  среда.запустить = [&, запустить](std::function<void()> fn) {
    return ++попыток > 2 && запустить(std::move(fn));
  };
  raspisanie::Расписание р(среда);
  Журнал ж;
  р.Добавить({.метка = "работа", .период = 20, .проход = ж.проход(1ms)});
  Ход ход(р);
  EXPECT_TRUE(дождаться([&] { return ж.сколько() >= 2; }, 5s))
      << "a refused thread left the work marked running";
}

TEST(Расписание, РаботникЖдётСледующегоПроходаИУходит) {
  // Threads the schedule started, and how many of them still run (static: a
  // thread counts itself out after the schedule is gone).
  static std::atomic<int> запущено, живы;
  запущено = 0;
  живы = 0;
  raspisanie::Среда среда = настоящая();
  среда.запустить = [&](std::function<void()> fn) {
    ++запущено;
    ++живы;
    std::thread([fn = std::move(fn)] {
      fn();
      --живы;
    }).detach();
    return true;
  };
  среда.простой = 300ms;
  raspisanie::Расписание р(среда);
  Журнал частая, редкая;
  р.Добавить({.метка = "частая", .период = 10, .проход = частая.проход(1ms)});
  Ход ход(р);
  ASSERT_TRUE(дождаться([&] { return частая.сколько() >= 10; }, 5s));
  EXPECT_EQ(запущено.load(), 1)
      << "a pass every 10 ms took a new thread instead of the idle worker";
  // Another work's pass while the first's worker is busy gets a worker of its own.
  р.Добавить({.метка = "редкая", .период = 60'000, .проход = редкая.проход(100ms)});
  ASSERT_TRUE(дождаться([&] { return редкая.сколько() == 1; }, 5s));
  EXPECT_LE(запущено.load(), 2);
  // The spare worker ends once it has waited its while with nothing to do;
  // the frequent work keeps its own.
  EXPECT_TRUE(дождаться([&] { return живы.load() == 1; }, 5s)) << "a worker outlived its idle time";
}

TEST(Расписание, ОстановкаЖдётИдущихПроходов) {
  raspisanie::Расписание р(настоящая());
  Журнал ж;
  р.Добавить({.метка = "работа", .период = 10'000, .проход = ж.проход(200ms)});
  std::thread нить([&] { р.Работать(); });
  ASSERT_TRUE(дождаться([&] { return ж.сейчасИдут.load() == 1; }, 5s));
  р.Остановить();
  нить.join();
  EXPECT_EQ(ж.сколько(), 1u) << "Работать returned while its pass still ran";
}
