#include "gonka/gonka.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace gonka;

namespace {

using Старты = std::vector<std::pair<Мс, size_t>>;

// Every start the race asks for between от and до, asked each millisecond.
Старты старты(Гонка &г, Мс от, Мс до) {
  Старты с;
  for (Мс т = от; т <= до; ++т)
    for (size_t i : г.Начать(т)) с.emplace_back(т, i);
  return с;
}

const Правила запрос{};                                  // may change something
const Правила чтение{.застой = 3000, .терпение = 10000}; // GET, HEAD

} // namespace

// A healthy first base: one connection, whatever the request and however long
// its answer takes once begun.
TEST(Гонка, ЗдороваяПерваяБаза) {
  for (const Правила &п : {запрос, чтение}) {
    Гонка г(11, п);
    EXPECT_EQ(старты(г, 0, 40), (Старты{{0, 0}}));
    EXPECT_TRUE(г.Соединилась(0, 40));
    г.ОтветПошёл(0);
    EXPECT_TRUE(старты(г, 41, 40000).empty());
    EXPECT_TRUE(г.Лишние().empty());
    EXPECT_FALSE(г.Срок());
    EXPECT_FALSE(г.Сдаться(40000));
    EXPECT_FALSE(г.Кончилась());
  }
}

// Bases that never answer the connection: each further one after its step,
// the first with the longer head start; the one that connects carries, the
// others still connecting are closed.
TEST(Гонка, МолчащиеБазы) {
  Гонка г(11, запрос);
  Старты ждали;
  for (size_t i = 0; i < 11; ++i) ждали.emplace_back(i == 0 ? 0 : 150 + 100 * Мс(i), i);
  EXPECT_EQ(старты(г, 0, 5000), ждали);
  EXPECT_TRUE(г.Соединилась(10, 5001));
  const auto лишние = г.Лишние();
  EXPECT_EQ(лишние.size(), 10u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(г.Состояние(i), Кандидат::Ждёт) << i;
  // A loser that got through meanwhile carries nothing.
  EXPECT_FALSE(г.Соединилась(3, 5002));
  EXPECT_TRUE(старты(г, 5002, 40000).empty());
}

// A refused or foreign base does not hold the next back; a request that may
// not go on is the caller's to stop, an answer the call does not accept moves
// on to the next at once.
TEST(Гонка, ОтказыИНепринятыеОтветы) {
  Гонка г(4, запрос);
  EXPECT_EQ(старты(г, 0, 0), (Старты{{0, 0}}));
  г.НеСоединилась(0, 5);
  EXPECT_EQ(г.Срок(), 0);
  EXPECT_EQ(старты(г, 5, 5), (Старты{{5, 1}}));
  EXPECT_TRUE(г.Соединилась(1, 20));
  EXPECT_TRUE(старты(г, 21, 1000).empty());
  г.НеПринят(1, 1000);
  EXPECT_EQ(г.Срок(), 0);
  EXPECT_EQ(старты(г, 1000, 1000), (Старты{{1000, 2}}));
  г.НеСоединилась(2, 1010);
  EXPECT_EQ(старты(г, 1010, 1010), (Старты{{1010, 3}}));
  EXPECT_FALSE(г.Кончилась());
  г.НеСоединилась(3, 1020);
  EXPECT_TRUE(г.Кончилась());
}

// A stalled answer: a request that changes nothing goes to the next base as
// well after the stall, and the call gives up after its patience; one that may
// change something is sent once and waits for its own time limit.
TEST(Гонка, ЗастойОтвета) {
  Гонка чт(11, чтение);
  EXPECT_EQ(старты(чт, 0, 0), (Старты{{0, 0}}));
  ASSERT_TRUE(чт.Соединилась(0, 50));
  EXPECT_EQ(чт.Срок(), 3050);
  EXPECT_EQ(старты(чт, 1, 3050), (Старты{{3050, 1}}));
  ASSERT_TRUE(чт.Соединилась(1, 3100));
  EXPECT_EQ(чт.Состояние(0), Кандидат::Несёт);
  EXPECT_EQ(старты(чт, 3051, 6149), (Старты{{6100, 2}}));
  ASSERT_TRUE(чт.Соединилась(2, 6150));
  // Every base carries now but the last eight; the next stall would add one.
  EXPECT_EQ(чт.Срок(), 9150);
  EXPECT_FALSE(чт.Сдаться(10049));
  EXPECT_TRUE(чт.Сдаться(10050));
  // One carrier failing leaves the others to answer.
  чт.НеПринят(1, 7000);
  EXPECT_TRUE(старты(чт, 7000, 7000).empty());

  // Answers that are not accepted are answers: the patience starts again
  // with the carrier after them.
  Гонка снова(11, чтение);
  (void)снова.Начать(0);
  ASSERT_TRUE(снова.Соединилась(0, 50));
  снова.ОтветПошёл(0);
  снова.НеПринят(0, 9000);
  EXPECT_EQ(старты(снова, 9000, 9000), (Старты{{9000, 1}}));
  ASSERT_TRUE(снова.Соединилась(1, 9010));
  EXPECT_FALSE(снова.Сдаться(19009));
  EXPECT_TRUE(снова.Сдаться(19010));

  Гонка пост(11, запрос);
  EXPECT_EQ(старты(пост, 0, 0), (Старты{{0, 0}}));
  ASSERT_TRUE(пост.Соединилась(0, 50));
  EXPECT_TRUE(старты(пост, 1, 40000).empty());
  EXPECT_FALSE(пост.Срок());
  EXPECT_FALSE(пост.Сдаться(40000));
}

// An answer under way is not stalled, however long it takes.
TEST(Гонка, НачатыйОтветНеЗастой) {
  Гонка г(11, чтение);
  (void)г.Начать(0);
  ASSERT_TRUE(г.Соединилась(0, 50));
  г.ОтветПошёл(0);
  EXPECT_TRUE(старты(г, 1, 29000).empty());
  EXPECT_FALSE(г.Сдаться(29000));
}

// A carrier whose kept-alive connection died connects afresh: that is a race
// again, and a dead base does not hold the next back.
TEST(Гонка, МёртвоеСоединениеСнова) {
  Гонка г(11, запрос);
  (void)г.Начать(0);
  ASSERT_TRUE(г.Соединилась(0, 1));
  г.Снова(0, 5);
  EXPECT_EQ(г.Состояние(0), Кандидат::Соединяется);
  EXPECT_EQ(старты(г, 5, 355), (Старты{{255, 1}, {355, 2}}));
  EXPECT_TRUE(г.Соединилась(2, 360));
  EXPECT_EQ(г.Лишние(), (std::vector<size_t>{0, 1}));
}

// The same beside a stalled carrier of a read: the race goes on past it.
TEST(Гонка, МёртвоеСоединениеРядомСЗастоем) {
  Гонка г(11, чтение);
  (void)г.Начать(0);
  ASSERT_TRUE(г.Соединилась(0, 1));
  EXPECT_EQ(старты(г, 2, 3001), (Старты{{3001, 1}}));
  ASSERT_TRUE(г.Соединилась(1, 3002));
  г.Снова(1, 3010);
  EXPECT_EQ(старты(г, 3011, 3360), (Старты{{3260, 2}, {3360, 3}}));
  EXPECT_TRUE(г.Сдаться(10001));
}
